#include "LYFakeHttpServer.h"
#include "LYMusicPlayer.h"
#include "LYTestMain.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// 16-bit mono PCM, a square tone of the given length.
bool writeWav(const QString &path, int ms)
{
    const quint32 rate = 8000;
    const quint32 samples = rate * quint32(ms) / 1000;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16((i / 8) % 2 ? 3000 : -3000);
    return f.error() == QFile::NoError;
}

} // namespace

class TestLYMusicPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QMediaPlayer probe;
        if (probe.availability() != QMultimedia::Available)
            QSKIP("no media playback service on this machine (Qt Multimedia GStreamer plug-in missing)");
        QVERIFY(m_dir.isValid());
        QVERIFY(writeWav(m_dir.filePath(QStringLiteral("tone.wav")), 600));
        // Playing to the end needs an audio output (a real one or the media
        // framework's own stand-in); a plain player shows whether there is one.
        QMediaPlayer player;
        player.setMedia(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("tone.wav"))));
        player.play();
        m_canPlay = QTest::qWaitFor([&] {
            return player.mediaStatus() == QMediaPlayer::EndOfMedia || player.error() != QMediaPlayer::NoError;
        }, 20000) && player.error() == QMediaPlayer::NoError;
    }

    void init() { QCOMPARE(LYMusicPlayer::liveCount(), 0); }
    void cleanup()
    {
        LYMusicPlayer::setStartTimeoutMs(30000);
        QTRY_COMPARE_WITH_TIMEOUT(LYMusicPlayer::liveCount(), 0, 30000);
    }

    // A plain player started beside them is the clock, so a slow machine
    // slows both sides alike: the short medium's player, asked for second,
    // is gone while a medium half as long as the first still plays (it
    // played beside the first rather than after it), and the long one's
    // only once that medium has ended.
    void twoPlaysAtOnceAreBothCleanedUpAfterTheirEnd()
    {
        if (!m_canPlay)
            QSKIP("no audio output on this machine: media cannot play to their end");
        QVERIFY(writeWav(m_dir.filePath(QStringLiteral("long.wav")), 8000));
        QVERIFY(writeWav(m_dir.filePath(QStringLiteral("half.wav")), 4000));
        QMediaPlayer half;
        half.setMedia(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("half.wav"))));
        const auto halfEnded = [&] { return half.mediaStatus() == QMediaPlayer::EndOfMedia; };
        half.play();
        QElapsedTimer clock;
        clock.start();
        LYMusicPlayer::playMusic(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("long.wav"))).toString(), 0);
        LYMusicPlayer::playMusic(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("tone.wav"))).toString(),
                                 100); // the number changes nothing
        QCOMPARE(LYMusicPlayer::liveCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(LYMusicPlayer::liveCount() < 2 || halfEnded(), 20000);
        QCOMPARE(LYMusicPlayer::liveCount(), 1);
        QVERIFY(!halfEnded());
        // Never before its 600 ms have played (a lower bound only).
        QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(LYMusicPlayer::liveCount(), 0, 30000);
        QVERIFY(halfEnded());
        QCOMPARE(half.error(), QMediaPlayer::NoError);
    }

    void unplayableMediumIsCleanedUp_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asUrl");
        QTest::newRow("missing file") << "missing.wav" << QByteArray() << true;
        QTest::newRow("not audio") << "text.wav" << QByteArray("just some words\n") << true;
        QTest::newRow("empty file") << "empty.wav" << QByteArray("") << true;
        QTest::newRow("path without scheme") << "tone.wav" << QByteArray() << false;
    }

    void unplayableMediumIsCleanedUp()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, asUrl);
        const QString path = m_dir.filePath(file);
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        LYMusicPlayer::playMusic(asUrl ? QUrl::fromLocalFile(path).toString() : QStringLiteral("relative/") + file, 0);
        QCOMPARE(LYMusicPlayer::liveCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(LYMusicPlayer::liveCount(), 0, 20000);
    }

    void mediumThatNeverStartsIsCleanedUp()
    {
        LYTest::LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultAnswer(LYTest::LYHttpAnswer::stall()); // never answers
        LYMusicPlayer::setStartTimeoutMs(500);
        LYMusicPlayer::playMusic(server.urlText(QStringLiteral("/never.wav")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() >= 1, 20000);
        QCOMPARE(LYMusicPlayer::liveCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(LYMusicPlayer::liveCount(), 0, 20000);
    }

private:
    QTemporaryDir m_dir;
    bool m_canPlay = false;
};

LY_TEST_MAIN(TestLYMusicPlayer)
#include "tst_LYMusicPlayer.moc"
