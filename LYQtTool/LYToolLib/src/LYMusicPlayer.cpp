/*
 * Plays a medium with an object that owns itself. playMusic creates it and starts a short timer,
 * so timerSlots loads and plays the medium from the event loop. The stopped state, an error,
 * invalid media and a start that takes too long all lead to finish, which has the object deleted.
 */
#include "LYMusicPlayer.h"

#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <atomic>

namespace {
std::atomic_int g_live{0};
std::atomic_int g_startTimeoutMs{30000};
} // namespace

void LYMusicPlayer::playMusic(QString path, int volume)
{
    auto *player = new LYMusicPlayer(path, volume);
    player->playTimer->start(1);
}

int LYMusicPlayer::liveCount()
{
    return g_live;
}

void LYMusicPlayer::setStartTimeoutMs(int ms)
{
    // Kept at 1 or more. The value is read when playback is started, so a change does not touch
    // time-outs already running.
    g_startTimeoutMs = qMax(1, ms);
}

LYMusicPlayer::LYMusicPlayer(QString path, int)
    : playTimer(new QTimer)
    , mediaPath(path)
    , mediaPlayer(new QMediaPlayer)
{
    ++g_live;
    connect(mediaPlayer, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State state) {
        if (state == QMediaPlayer::StoppedState)
            finish();
    });
    // A medium that cannot be played may never report the stopped state.
    connect(mediaPlayer, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error e) {
                qWarning("LYMusicPlayer: playback failed (%d)", int(e));
                finish();
            });
    connect(mediaPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::InvalidMedia)
            finish();
    });
    connect(playTimer, &QTimer::timeout, this, &LYMusicPlayer::timerSlots);
}

LYMusicPlayer::~LYMusicPlayer()
{
    delete mediaPlayer;
    if (playTimer->isActive())
        playTimer->stop();
    delete playTimer;
    --g_live;
}

void LYMusicPlayer::timerSlots()
{
    // The timer repeats by default; without this the medium would be set again at every tick.
    playTimer->stop();
    mediaPlayer->setMedia(QUrl(mediaPath, QUrl::TolerantMode));
    mediaPlayer->setVolume(100);
    mediaPlayer->play();
    // A medium that never starts (a source that does not answer) would
    // otherwise keep this player forever.
    QTimer::singleShot(g_startTimeoutMs.load(), this, [this] {
        // Buffering, buffered and ended media count as started; one still loading by now is given
        // up. The timer is bound to this object, so it does nothing once the player is gone.
        const QMediaPlayer::MediaStatus s = mediaPlayer->mediaStatus();
        if (s != QMediaPlayer::BufferingMedia && s != QMediaPlayer::BufferedMedia
            && s != QMediaPlayer::EndOfMedia) {
            qWarning("LYMusicPlayer: medium did not start, giving up");
            finish();
        }
    });
}

void LYMusicPlayer::finish()
{
    // Deletion is deferred because this runs inside signals of mediaPlayer, which the destructor
    // deletes. Several signals may ask for it; the object is still deleted once.
    deleteLater();
}
