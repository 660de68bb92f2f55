#include "ui/SoundPlayer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#ifdef TAVIX_HAVE_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#endif

namespace {
std::atomic<int> requests{0};
}

void cwtPlaySound::run() {
    if (message != 0) return;
#ifdef TAVIX_HAVE_MULTIMEDIA
    if (qEnvironmentVariableIsSet("TAVIX_NO_SOUND")) return;
    if (QMediaDevices::defaultAudioOutput().isNull()) return;  // no device: end silently
    QEventLoop loop;
    QSoundEffect effect;
    effect.setAudioDevice(QMediaDevices::defaultAudioOutput());
    QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
        if (effect.status() == QSoundEffect::Ready) effect.play();
        else if (effect.status() == QSoundEffect::Error) loop.quit();
    });
    QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (!effect.isPlaying() && effect.status() == QSoundEffect::Ready) loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a device that never answers
    effect.setSource(QUrl(QStringLiteral("qrc:/sounds/chime.wav")));
    if (effect.status() == QSoundEffect::Ready) effect.play();
    loop.exec();
#endif
}

void PlayEndOfScanSound() {
    ++requests;
    auto* worker = new cwtPlaySound(0);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::NormalPriority);
}

int SoundRequestCount() { return requests.load(); }
