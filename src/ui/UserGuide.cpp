/*
 * Opens the user guide. OpenUserGuideFile hands the file's URL to the desktop opener, which is the
 * hook set by SetDesktopOpener or, when that is empty, QDesktopServices. When the desktop cannot
 * open it, the code falls back to one in-program window, built on first use and reused while it
 * exists. That window's browser loads no resources. Links to a fragment scroll inside the guide;
 * every other link goes to the same opener.
 */
#include "ui/UserGuide.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "frontend/ProgramFiles.h"
#include "platform/StoragePlaces.h"

namespace {
DesktopOpener& Opener() {
    // Stays an empty std::function until SetDesktopOpener sets it, and an empty one tests false.
    static DesktopOpener opener;
    return opener;
}

// The guide as a document of its own: it reads nothing at all beyond its own text (no
// pictures, style sheets or pages from the network or the disk); links to other places go to
// the desktop, links inside the guide move within it.
class CGuideBrowser : public QTextBrowser {
public:
    explicit CGuideBrowser(QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
            // A link such as "#install" is relative with an empty path, so it scrolls. A link such
            // as "other.html#x" has a path and goes to the desktop.
            if (url.isRelative() && !url.fragment().isEmpty() && url.path().isEmpty()) scrollToAnchor(url.fragment());
            else if (Opener()) Opener()(url);
            else QDesktopServices::openUrl(url);
        });
    }
    // Returning an empty value for every resource means no pictures, style sheets or pages are
    // read.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QPointer<QWidget>& GuideWindow() {
    // The QPointer becomes null once the window deletes itself on close, so the next call builds a
    // new window.
    static QPointer<QWidget> window;
    return window;
}

void ShowGuideWindow(const QString& path, QWidget* parent) {
    QFile file(path);
    // An unreadable file shows nothing, yet OpenUserGuideFile has already decided to return true.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString html = QString::fromUtf8(file.readAll());
    QWidget* window = GuideWindow();
    if (!window) {
        // Given a parent, but the Qt::Window flag makes it a top-level window of its own.
        window = new QWidget(parent, Qt::Window);
        window->setObjectName(QStringLiteral("userGuide"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(820, 640);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new CGuideBrowser(window);
        browser->setObjectName(QStringLiteral("userGuideText"));
        layout->addWidget(browser);
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto* shortcut = new QShortcut(keys, window);
            QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
        }
        GuideWindow() = window;
    }
    // The browser is found by its object name, so a reused window gets the new HTML in place.
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("userGuideText"));
    browser->setHtml(html);
    // documentTitle comes from the HTML's title element; "Tavix" is the fallback.
    window->setWindowTitle(browser->documentTitle().isEmpty() ? QStringLiteral("Tavix") : browser->documentTitle());
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

void SetDesktopOpener(DesktopOpener opener) { Opener() = std::move(opener); }

bool OpenUserGuideFile(const QString& path, QWidget* parent) {
    // Returns false only when the path is not a regular file; after that the result is true
    // whether the desktop or the own window shows the guide.
    if (!QFileInfo(path).isFile()) return false;
    const QUrl url = QUrl::fromLocalFile(path);
    // A false result from the opener means the desktop could not open the file, so the guide goes
    // to the own window.
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened) ShowGuideWindow(path, parent);
    return true;
}

bool OpenUserGuide(QWidget* parent) {
    return OpenUserGuideFile(QString::fromStdString(HelpFilePath(ExecutableFolder())), parent);
}
