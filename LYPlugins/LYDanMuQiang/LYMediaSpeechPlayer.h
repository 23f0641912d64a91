#pragma once

#include "LYSpeechPlayer.h"

class QMediaPlayer;

// The speech player on the system's audio output. A fresh media player per
// file: the speech file keeps its name, and a player told the same name
// again may keep the old content.
class LYMediaSpeechPlayer : public LYSpeechPlayer
{
    Q_OBJECT
public:
    using LYSpeechPlayer::LYSpeechPlayer;
    ~LYMediaSpeechPlayer() override;

    void play(const QString &path) override;
    void stop() override;

private:
    void finish(bool played);
    void release();

    QMediaPlayer *m_player = nullptr;
};
