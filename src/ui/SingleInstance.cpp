#include "ui/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include "frontend/InstanceNames.h"

CSingleInstance::CSingleInstance(const QString& f, QObject* parent) : QObject(parent), folder(f) {
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
}

CSingleInstance::~CSingleInstance() {
    server.close();
    if (lock) lock->unlock();
}

bool CSingleInstance::Acquire() {
    QDir().mkpath(folder);
    const QString lockPath = QDir(folder).filePath(QString::fromStdString(InstanceLockName()));
    const QString serverPath = QDir(folder).filePath(QString::fromStdString(InstanceServerName()));
    lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0);  // a lock left by a crashed run is found stale by its process id
    if (!lock->tryLock(100)) {
        QLocalSocket socket;
        socket.connectToServer(serverPath);
        if (socket.waitForConnected(2000)) {
            socket.write(kRaiseRequest);
            socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
        }
        lock.reset();
        return false;
    }
    QLocalServer::removeServer(serverPath);  // a socket file left by a crashed run
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.listen(serverPath);
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server.nextPendingConnection()) {
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("raise")) Q_EMIT raiseRequested();
            });
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    return true;
}

void RaiseAndActivate(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();
}
