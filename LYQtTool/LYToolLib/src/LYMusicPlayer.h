#pragma once

#include "LYToolLibGlobal.h"

#include <QObject>
#include <QString>

class QMediaPlayer;
class QTimer;

// Plays one sound or music file once, in the background, and deletes itself
// when playback stops. Call playMusic on a thread with an event loop.
class LYTOOLLIB_EXPORT LYMusicPlayer : public QObject
{
    Q_OBJECT
public:
    // path is a URL text; a local file is given as a file URL. The integer
    // has no effect.
    static void playMusic(QString path, int);

    // Players created and not yet cleaned up.
    static int liveCount();

    // How long a medium may take to start before its player gives up
    // (30 s); tests shorten it.
    static void setStartTimeoutMs(int ms);

private slots:
    void timerSlots();

private:
    LYMusicPlayer(QString path, int);
    ~LYMusicPlayer() override;
    void finish();

    QTimer *playTimer;
    QString mediaPath;
    QMediaPlayer *mediaPlayer;
};
