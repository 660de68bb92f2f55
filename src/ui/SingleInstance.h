#pragma once
// One running desktop program per user: a lock file and a local server, both named with the
// mutex GUID, in the user's runtime folder. A second start asks the first to raise its window.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and the server live; empty: the user's runtime folder.
    explicit CSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this process is the first: it then holds the lock and listens. False when
    // another instance holds it; that one has then been asked to raise its window.
    bool Acquire();

Q_SIGNALS:
    void raiseRequested();

private:
    QString folder;
    std::unique_ptr<QLockFile> lock;
    QLocalServer server;
};

// Brings a window to the front: restored when minimised, raised and activated.
void RaiseAndActivate(QWidget* window);
