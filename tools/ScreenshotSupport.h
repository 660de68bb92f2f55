#pragma once
// What the screenshot tools share: starting the program's state on a data folder for
// pictures only, and saving a window as a PNG file once it has been drawn.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <string>

#include "core/TavixTApp.h"
#include "storage/SettingsStore.h"
#include "ui/FormMain.h"
#include "ui/TavixTGui.h"
#include "ui/UiLook.h"

namespace shots {

// The program's look and state on the data folder. Pictures only: a Thunderbird running on
// this machine is left alone.
inline void StartForPictures(CTavixTApp& app, SettingsStore& store, const std::string& data, const QString& docs) {
    QDir().mkpath(docs);
    SetUpApplicationLook();
    const ProcessSelector none = [](const STR_PROCESS&) { return false; };
    FormMain::SetThunderbirdSelector(none);
    StartUpApplication(app, store, data, none);
}

// Saves the widget once it is drawn; wholeScreenArea: the window's area of the screen (its
// upper half), with the menus open above it.
inline bool Save(QWidget& widget, const QString& file, bool wholeScreenArea = false) {
    QCoreApplication::processEvents();
    QTest::qWait(300);
    QScreen* screen = widget.screen();
    const QRect area = widget.frameGeometry();
    const QPixmap shot = wholeScreenArea ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height() / 2)
                                         : screen->grabWindow(widget.winId());
    const bool ok = shot.save(file);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(file), shot.width(), shot.height());
    return ok;
}

}  // namespace shots
