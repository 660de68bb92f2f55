#pragma once
// The message-viewer library, loaded by name from the executable's folder. Without the
// library (or without one of its three entry points) there is no viewing and no message.
#include <QLibrary>
#include <QString>

#include "viewer/LumoApi.h"

class QWidget;

class CViewerLoader {
public:
    CViewerLoader() = default;
    ~CViewerLoader() = default;  // the library stays loaded until the process ends
    CViewerLoader(const CViewerLoader&) = delete;
    CViewerLoader& operator=(const CViewerLoader&) = delete;

    // Loads "Lumo" from folder (default: the executable's folder), looks up the three entry
    // points and calls extInitialize. False when the viewer is not available.
    bool Load(const QString& folder = {});
    bool Available() const { return viewMessageRaw != nullptr; }
    // Hands one message's text to the viewer; nothing happens when it is not available.
    void ViewMessage(const QString& text, QWidget* owner) const;
    // extFinish, once, when the library was loaded.
    void Finish();

private:
    QLibrary library;
    LumoInitializeFunction initialize = nullptr;
    LumoViewMessageRawFunction viewMessageRaw = nullptr;
    LumoFinishFunction finish = nullptr;
};
