#pragma once

#include "LYSpeechPlayer.h"

#include <QFile>
#include <QTimer>

// A speech player that ends as the test says: after some time, at once
// with a failure, never, or when told.
class LYScriptedSpeechPlayer : public LYSpeechPlayer
{
    Q_OBJECT
public:
    enum Mode { EndsAfter, Fails, NeverEnds, EndsWhenTold };

    using LYSpeechPlayer::LYSpeechPlayer;

    Mode mode = EndsAfter;
    int endAfterMs = 20;
    QStringList paths;       // every file played, in order
    QList<QByteArray> files; // their contents when play began
    int stops = 0;
    bool playing = false;

    void play(const QString &path) override
    {
        paths << path;
        QFile f(path);
        files << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        playing = true;
        const int serial = ++m_serial;
        if (mode == EndsAfter)
            QTimer::singleShot(endAfterMs, this, [this, serial] { end(serial, true); });
        else if (mode == Fails)
            QTimer::singleShot(0, this, [this, serial] { end(serial, false); });
    }
    void stop() override
    {
        ++stops;
        playing = false;
    }
    void endNow() { end(m_serial, true); }

private:
    void end(int serial, bool played)
    {
        if (!playing || serial != m_serial)
            return;
        playing = false;
        emit finished(played);
    }
    int m_serial = 0;
};
