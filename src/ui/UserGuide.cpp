#include "ui/UserGuide.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "frontend/Startup.h"
#include "platform/StoragePlaces.h"

bool OpenUserGuide() {
    const QString path = QString::fromStdString(HelpFilePath(ExecutableFolder()));
    if (!QFileInfo(path).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
