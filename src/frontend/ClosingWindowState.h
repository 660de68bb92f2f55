#pragma once
// What the main window leaves in the settings when it closes.
#include "frontend/MainWindowLayout.h"

struct CAppSettings;

// Closing: the window state (2 maximised, 1 minimised, 0 normal with the rectangle in
// screen pixels), the view and whether the menu bar is shown go into the settings that
// SaveMainWindowSettings writes.
void ApplyClosingWindowState(CAppSettings& settings, bool maximised, bool minimised, const STR_RECT& normalRect,
                             int mainView, bool menuShown);
