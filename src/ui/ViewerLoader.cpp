/*
 * Loads the Lumo viewer library once and keeps its three entry points. Available reports a loaded
 * viewer through the viewMessageRaw pointer; ViewMessage needs that pointer and Finish clears it.
 */
#include "ui/ViewerLoader.h"

#include <QCoreApplication>
#include <QDir>

bool CViewerLoader::Load(const QString& folder) {
    if (Available()) return true;
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    // QLibrary adds the platform's prefix and suffix to the bare name, for example libLumo.so.
    library.setFileName(QDir(dir).filePath(QStringLiteral("Lumo")));
    if (!library.load()) return false;
    auto init = reinterpret_cast<LumoInitializeFunction>(library.resolve(kLumoInitialize));
    auto view = reinterpret_cast<LumoViewMessageRawFunction>(library.resolve(kLumoViewMessageRaw));
    auto done = reinterpret_cast<LumoFinishFunction>(library.resolve(kLumoFinish));
    // Pointers are stored only when all three resolve, so a partial set is never kept.
    if (!init || !view || !done) return false;
    initialize = init;
    viewMessageRaw = view;
    finish = done;
    initialize();
    return true;
}

void CViewerLoader::ViewMessage(const QString& text, QWidget* owner) const {
    if (!viewMessageRaw) return;
    const std::vector<char16_t> block =
        MakeLumoText(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    viewMessageRaw(LumoTextOf(block), owner);
}

void CViewerLoader::Finish() {
    if (finish) finish();
    finish = nullptr;
    viewMessageRaw = nullptr;
    initialize = nullptr;
}
