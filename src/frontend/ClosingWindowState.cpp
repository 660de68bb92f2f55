/*
 * Records the main window's closing state in the settings. The normal rectangle is stored only
 * when the window is neither maximised nor minimised, so the last normal placement is kept, and
 * maximised takes precedence over minimised.
 */
#include "frontend/ClosingWindowState.h"

#include "core/AppSettings.h"

void ApplyClosingWindowState(CAppSettings& s, bool maximised, bool minimised, const STR_RECT& r, int mainView,
                             bool menuShown) {
    if (maximised) s.mainState = 2;
    else if (minimised) s.mainState = 1;
    else {
        s.mainState = 0;
        s.mainLeft = r.left;
        s.mainTop = r.top;
        s.mainRight = r.right;
        s.mainBottom = r.bottom;
    }
    s.mainView = mainView;
    s.showMainMenu = menuShown ? 1 : 0;
}
