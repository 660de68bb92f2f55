/*
 * Sets up the program's look with Qt: fonts by family and pixel size, icons loaded from
 * compiled-in SVG resources and cached by name, and a proxy over the Fusion style that enlarges
 * menu pictures and menu items. UiIcon registers the resources before its first lookup, and
 * UiPixmap, AppIcon and CommandIconFor all go through it. SetUpApplicationLook installs the style,
 * font and icon for the whole application.
 */
#include "ui/UiLook.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>

#include <algorithm>

#include "Version.h"
#include "frontend/CommandTable.h"

static void InitResourcesOnce() {
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(sounds);
}

void InitUiResources() {
    // A function-local static is initialised exactly once, so the comma expression runs
    // InitResourcesOnce on the first call and yields true; every later call skips it.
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
    // Misses are cached too: a name with no file maps to a null QIcon, so QFile::exists runs once
    // per name.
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
    // Without an application object the ratio is 1.0; with ratio 2 and size 24 the pixmap holds 48
    // x 48 device pixels.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
    return pixmap;
}

QIcon AppIcon() { return UiIcon(QStringLiteral("tavix")); }

QIcon CommandIconFor(int command) {
    const std::string name = CommandIcon(command);
    // CommandIcon gives an empty name for commands without a picture, which becomes a null icon
    // here.
    return name.empty() ? QIcon() : UiIcon(QString::fromStdString(name));
}

namespace {
// Menu items carry 24 x 24 pictures (the sort keys 16 x 16 come from their own icons).
class CTavixStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Only menus get 24; every other widget keeps the base style's small icon size.
        if (metric == PM_SmallIconSize && qobject_cast<const QMenu*>(widget)) return 24;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // An item is its picture's height + 4.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        // Items 12 pixels high or less, such as separators, are left alone; others get at least
        // 28, the 24-pixel picture plus 4. For example, 22 becomes 28 and 30 stays 30.
        if (type == CT_MenuItem && qobject_cast<const QMenu*>(widget) && result.height() > 12) result.setHeight(std::max(result.height(), 28));
        return result;
    }
};
}  // namespace

void SetUpApplicationLook() {
    QApplication::setApplicationName(QStringLiteral(TAVIX_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(TAVIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tavixt"));
    // The check keeps a second call from wrapping another proxy around the style already set.
    if (!dynamic_cast<CTavixStyle*>(QApplication::style()))
        QApplication::setStyle(new CTavixStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QApplication::setFont(UiFont(13));
    QApplication::setWindowIcon(AppIcon());
}
