#pragma once
// The sound worker: plays the program's end-of-scan sound (a WAV compiled in as a resource)
// on a thread of its own, one sound per worker. Without a sound device it ends silently.
#include <QThread>
#include <atomic>

class cwtPlaySound : public QThread {
    Q_OBJECT
public:
    // message 0: play the sound, then end; anything else: end without a sound.
    explicit cwtPlaySound(int message = 0, QObject* parent = nullptr) : QThread(parent), message(message) {}

protected:
    void run() override;

private:
    int message;
};

// Starts a worker that plays the sound once and deletes itself when it ends.
void PlayEndOfScanSound();
// Sounds asked for since the program started (tests).
int SoundRequestCount();
