// The message-viewer library: the three entry points the desktop program calls.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "LumoApi.h"
#include "LumoViewerWindow.h"
#include "compare/MimeMessage.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#define LUMO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::vector<QPointer<QWidget>>& OpenWindows() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}
}  // namespace

LUMO_EXPORT int extInitialize() {
    EnsureMimeInitialized();
    return 1;
}

LUMO_EXPORT int extViewMessageRaw(const char16_t* text, void* owner) {
    if (!text || !qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    const QString raw = QString::fromUtf16(text, static_cast<qsizetype>(LumoTextLength(text)));
    auto* window = new CLumoViewerWindow(raw, static_cast<QWidget*>(owner));
    auto& windows = OpenWindows();
    std::erase_if(windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
    windows.emplace_back(window);
    // A closed window is deleted; the heap it used goes back to the system once it is gone,
    // so that many windows opened and closed do not keep the memory they once needed.
    // (glibc keeps freed pages otherwise; the library is built apart from the platform layer.)
#ifdef __GLIBC__
    QObject::connect(window, &QObject::destroyed, [] { QTimer::singleShot(0, [] { malloc_trim(0); }); });
#endif
    window->show();
    window->raise();
    return 1;
}

LUMO_EXPORT int extFinish() {
    for (const QPointer<QWidget>& window : OpenWindows())
        if (window) window->close();
    OpenWindows().clear();
    return 1;
}
