#pragma once
// Help/"&Topics": the user guide "Tavix.html" beside the executable, opened by the desktop's
// browser, or in a plain window of our own when the desktop cannot open it (no desktop
// launcher, no browser), so that F1 always shows the guide.
#include <QUrl>
#include <functional>

class QWidget;

// Opens the guide of the running executable; false only when the guide is missing.
bool OpenUserGuide(QWidget* parent = nullptr);
// Opens the guide at path (the same, for any file).
bool OpenUserGuideFile(const QString& path, QWidget* parent = nullptr);

// Tests: what hands a document to the desktop (QDesktopServices::openUrl when unset).
using DesktopOpener = std::function<bool(const QUrl&)>;
void SetDesktopOpener(DesktopOpener opener);
