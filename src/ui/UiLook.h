#pragma once
// The program's look: the style, DejaVu Sans and DejaVu Sans Mono at fixed pixel sizes, and
// its own SVG pictures compiled in as resources (no icon theme is used).
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Registers the icons and the sound compiled into the library (once per process).
void InitUiResources();

QFont UiFont(int pixelSize, bool bold = false);
QFont UiMonoFont(int pixelSize);
// ":/icons/<name>.svg"; an empty icon when there is none.
QIcon UiIcon(const QString& name);
QPixmap UiPixmap(const QString& name, int size);
// The application icon.
QIcon AppIcon();
// Whether a command has its own icon (frontend/CommandTable), as an icon.
QIcon CommandIconFor(int command);

// Application-wide look: the name, the style, the font and the icon.
void SetUpApplicationLook();
