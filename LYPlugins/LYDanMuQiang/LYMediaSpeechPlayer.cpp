/*
 * Plays a speech file through a QMediaPlayer made for that play, and reduces its signals to one
 * finished(). The stopped state, invalid media and an error all lead to finish(), so whichever
 * comes first decides the result.
 */
#include "LYMediaSpeechPlayer.h"

#include "LYSessionLog.h"

#include <QMediaPlayer>
#include <QUrl>

LYMediaSpeechPlayer::~LYMediaSpeechPlayer()
{
    release();
}

void LYMediaSpeechPlayer::play(const QString &path)
{
    release();
    m_player = new QMediaPlayer(this);
    connect(m_player, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State state) {
        LY_SLOG << QStringLiteral("speech player state %1").arg(int(state));
        if (state == QMediaPlayer::StoppedState)
            finish(true);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            finish(false);
    });
    connect(m_player, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            [this](QMediaPlayer::Error error) {
                LY_SLOG << QStringLiteral("speech player error %1").arg(int(error));
                finish(false);
            });
    m_player->setMedia(QUrl::fromLocalFile(path));
    m_player->setVolume(100);
    m_player->play();
}

void LYMediaSpeechPlayer::stop()
{
    release();
}

void LYMediaSpeechPlayer::finish(bool played)
{
    if (!m_player)
        return;
    // Released before the signal goes out, so a slot that calls play() at once keeps the player it
    // starts.
    release();
    emit finished(played);
}

void LYMediaSpeechPlayer::release()
{
    if (!m_player)
        return;
    QMediaPlayer *player = m_player;
    m_player = nullptr;
    // The old player lives on until deleteLater() runs; a late signal from it would end whatever
    // play m_player holds by then.
    player->disconnect(this);
    player->stop();
    // Its own signal may be what brought us here.
    player->deleteLater();
}
