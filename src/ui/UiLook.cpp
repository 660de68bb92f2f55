#include "ui/UiLook.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QScreen>

#include "frontend/CommandTable.h"

static void InitResourcesOnce() {
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(sounds);
}

void InitUiResources() {
    static const bool done = (InitResourcesOnce(), true);
    (void)done;
}

QFont UiFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont UiMonoFont(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QIcon UiIcon(const QString& name) {
    InitUiResources();
    static QHash<QString, QIcon> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return *found;
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
    cache.insert(name, icon);
    return icon;
}

QPixmap UiPixmap(const QString& name, int size) {
    const QIcon icon = UiIcon(name);
    if (icon.isNull()) return QPixmap();
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
    return pixmap;
}

QIcon AppIcon() { return UiIcon(QStringLiteral("tavix")); }

QIcon CommandIconFor(int command) {
    const std::string name = CommandIcon(command);
    return name.empty() ? QIcon() : UiIcon(QString::fromStdString(name));
}
