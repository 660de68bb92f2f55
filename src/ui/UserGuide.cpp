#include "ui/UserGuide.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "frontend/ProductAddresses.h"
#include "platform/StoragePlaces.h"

std::string UserGuidePath(const std::string& executableFolder) { return executableFolder + kUserGuideFileName; }

bool OpenUserGuide() {
    const QString path = QString::fromStdString(UserGuidePath(ExecutableFolder()));
    if (!QFileInfo(path).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
