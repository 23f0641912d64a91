// The TCP chat life cycle's choices a platform makes by parameter: what a
// lost connection leads to, by its cause, and when a silent server counts as
// lost. The platforms' own tests cover the rest of the life cycle.
#include "LYFakeTcpServer.h"
#include "LYRefusedPort.h"
#include "LYSessionLogCapture.h"
#include "LYWaitFor.h"
#include "LYHostQueue.h"
#include "LYKeepAliveRule.h"
#include "LYTcpDanMuReceiver.h"
#include "LYTestMain.h"

#include <QSignalSpy>

#include <atomic>

using LYTest::LYFakeTcpServer;
using Rara::LYTcpDanMuReceiver;

namespace {

// A platform with no protocol: it connects to the fake and counts bytes.
class BareDM : public LYTcpDanMuReceiver
{
public:
    BareDM(quint16 port, OnLoss onPeerClose, OnLoss onReadError)
        : BareDM(port, onPeerClose, onReadError, onPeerClose)
    {
    }
    BareDM(quint16 port, OnLoss onPeerClose, OnLoss onReadError, OnLoss onSilence)
        : LYTcpDanMuReceiver(60000, OnLoss::ReportFailed), m_port(port), m_onPeerClose(onPeerClose),
          m_onReadError(onReadError), m_onSilence(onSilence)
    {
        // Restarts come at once in these tests.
        setRestartDelays(1, 1);
    }
    ~BareDM() override { shutDown(); }

    // Any thread: where the look-ups send the chat from now on.
    void setPort(quint16 port) { m_port = port; }
    int lookUps() const { return m_lookUps; }

protected:
    ChatServer lookUp(const QString &, quint64) override
    {
        ++m_lookUps;
        ChatServer server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = m_port;
        return server;
    }
    void resetCodec() override {}
    // A record for every 100 bytes, so that a host that takes none makes
    // the reading wait.
    void feed(const char *, int size) override
    {
        if (!m_records)
            return;
        for (int i = 0; i < size / 100; ++i)
            hostQueue().send(readSession(), QStringLiteral("chat"), DanMuText);
    }
    QVector<QByteArray> loginFrames() override { return {QByteArrayLiteral("hello")}; }
    QByteArray keepAliveFrame() override { return m_keepAlive; }

public:
    void makeRecords() { m_records = true; }
    void setKeepAliveFrame(const QByteArray &frame) { m_keepAlive = frame; }
    // Any thread: a frame of the platform's own, made once logged in (an
    // answer to the server); whether the keep-alive's rule holds it.
    bool answer(const QByteArray &frame)
    {
        sendUnderKeepAliveRule(frame);
        return keepAliveRule().holding();
    }

protected:
    OnLoss onLoss(Loss cause) const override
    {
        if (cause == Loss::PeerClosed)
            return m_onPeerClose;
        if (cause == Loss::Silent)
            return m_onSilence;
        if (cause == Loss::ReadFailed)
            return m_onReadError;
        return OnLoss::ReportFailed;
    }

private:
    std::atomic<quint16> m_port;
    std::atomic<int> m_lookUps{0};
    std::atomic<bool> m_records{false};
    QByteArray m_keepAlive;
    const OnLoss m_onPeerClose;
    const OnLoss m_onReadError;
    const OnLoss m_onSilence;
};

QStringList statusLines(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &call : spy) {
        if (call.at(1).toInt() == DanMuStatus)
            out << call.at(0).toString();
    }
    return out;
}

const QStringList kStarting = {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(),
                               LYDanMuStatusText::connected()};

} // namespace

class TestLYTcpDanMuReceiver : public QObject
{
    Q_OBJECT
    // What both sides' systems may hold of the server's data, as the
    // transport tells it.
    static constexpr int kBacklogAtMost = 4 * 1024 * 1024;

private slots:
    // A peer that closes and one that resets are told apart: here the first
    // is reported once and left down, the second restarts.
    void lossFollowsItsCause_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("connections");
        QTest::newRow("peer closes: reported, stays down")
            << false << QStringList{LYDanMuStatusText::connectFailed()} << 1;
        QTest::newRow("read error: restarts")
            << true
            << QStringList{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()} + kStarting << 2;
    }
    void lossFollowsItsCause()
    {
        QFETCH(bool, reset);
        QFETCH(QStringList, after);
        QFETCH(int, connections);
        LYFakeTcpServer server;
        QVERIFY(server.listen());
        BareDM dm(server.port(), LYTcpDanMuReceiver::OnLoss::ReportFailed, LYTcpDanMuReceiver::OnLoss::Restart);
        QSignalSpy spy(&dm, &BareDM::receiveMsg);
        dm.startDanMu(QStringLiteral("room"));
        QVERIFY(server.waitForBytes(5));
        QTRY_COMPARE(statusLines(spy), kStarting);

        if (reset)
            server.resetConnection(0);
        else
            server.closeConnection(0);
        QTRY_COMPARE_WITH_TIMEOUT(statusLines(spy), kStarting + after, 10000);
        QVERIFY(server.waitForConnections(connections));
        // Nothing more follows.
        QTest::qWait(200);
        QCOMPARE(server.connectionCount(), connections);
        QCOMPARE(statusLines(spy), kStarting + after);
    }

    // A platform whose start stops first hears the stop's lines between the
    // start's two, on its own start and on a restart alike.
    void startMayReportAStop_data()
    {
        QTest::addColumn<bool>("reportsStop");
        QTest::addColumn<QStringList>("starting");
        QTest::newRow("off") << false << kStarting;
        QTest::newRow("on") << true
                            << QStringList{LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareLeave(),
                                           LYDanMuStatusText::left(), LYDanMuStatusText::prepareServer(),
                                           LYDanMuStatusText::connected()};
    }
    void startMayReportAStop()
    {
        QFETCH(bool, reportsStop);
        QFETCH(QStringList, starting);
        LYFakeTcpServer server;
        QVERIFY(server.listen());
        BareDM dm(server.port(), LYTcpDanMuReceiver::OnLoss::ReportFailed, LYTcpDanMuReceiver::OnLoss::Restart);
        dm.setStartReportsStop(reportsStop);
        QSignalSpy spy(&dm, &BareDM::receiveMsg);
        dm.startDanMu(QStringLiteral("room"));
        QVERIFY(server.waitForBytes(5));
        QTRY_COMPARE(statusLines(spy), starting);

        server.resetConnection(0);
        const QStringList restarted =
            starting + QStringList{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()} + starting;
        QTRY_COMPARE_WITH_TIMEOUT(statusLines(spy), restarted, 10000);
        QVERIFY(server.waitForConnections(2));
        QVERIFY(server.waitForBytes(10));

        dm.stopDanMu();
        const QStringList stopped =
            restarted + QStringList{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
        QCOMPARE(statusLines(spy), stopped);
    }

    // A server that answers keeps the connection; one that falls silent for
    // the limit's keep-alive periods loses it, once.
    // The server that talks writes from its own thread every 20 ms, beside
    // a silence of three periods of 300 ms, so that no pause of a loaded
    // machine's test thread passes for silence.
    void silenceLimit_data()
    {
        QTest::addColumn<bool>("serverTalks");
        QTest::addColumn<int>("periodMs");
        QTest::newRow("server talks every period") << true << 300;
        QTest::newRow("server falls silent") << false << 100;
    }
    void silenceLimit()
    {
        QFETCH(bool, serverTalks);
        QFETCH(int, periodMs);
        constexpr int kSilentPeriods = 3;
        LYFakeTcpServer server;
        QVERIFY(server.listen());
        BareDM dm(server.port(), LYTcpDanMuReceiver::OnLoss::ReportFailed, LYTcpDanMuReceiver::OnLoss::Restart);
        dm.setKeepAlivePeriod(periodMs);
        dm.setSilenceLimit(kSilentPeriods);
        QSignalSpy spy(&dm, &BareDM::receiveMsg);
        dm.startDanMu(QStringLiteral("room"));
        QTRY_COMPARE(statusLines(spy), kStarting);

        const int silenceMs = kSilentPeriods * periodMs;
        if (serverTalks) {
            // Talks on past the row's wait of three silences.
            constexpr int kPaceMs = 20;
            server.sendPieces(QByteArray("tick").repeated(5 * silenceMs / kPaceMs), 4, kPaceMs);
            QTest::qWait(3 * silenceMs);
            QCOMPARE(statusLines(spy), kStarting);
            QVERIFY(dm.isConnected());
        } else {
            QTest::qWait(4 * silenceMs);
            QCOMPARE(statusLines(spy), kStarting + QStringList{LYDanMuStatusText::connectFailed()});
            QVERIFY(!dm.isConnected());
            QVERIFY(server.waitForClosed(0));
        }
    }

    // A server that falls silent is left without a word: the chat looks up
    // and connects again quietly at that tick, and while attempts fail, at
    // every tick after; a stop ends the attempts.
    void quietReconnection()
    {
        LYFakeTcpServer server;
        QVERIFY(server.listen());
        LYTest::LYRefusedPort refused;
        QVERIFY(refused.port() != 0);
        BareDM dm(server.port(), LYTcpDanMuReceiver::OnLoss::ReportFailed, LYTcpDanMuReceiver::OnLoss::Restart,
                  LYTcpDanMuReceiver::OnLoss::Reconnect);
        dm.setKeepAlivePeriod(100);
        dm.setSilenceLimit(1);
        QSignalSpy spy(&dm, &BareDM::receiveMsg);
        dm.startDanMu(QStringLiteral("room"));
        QTRY_COMPARE(statusLines(spy), kStarting);

        // Silent: a new connection logs in, and the old one is closed.
        QVERIFY(server.waitForConnections(2, 10000));
        QVERIFY(server.waitForReceived([](const QByteArray &all) { return all.count("hello") >= 2; }, 10000));
        QVERIFY(server.waitForClosed(0));

        // Refused attempts are made again at each tick.
        dm.setPort(refused.port());
        const int before = dm.lookUps();
        QTRY_VERIFY_WITH_TIMEOUT(dm.lookUps() >= before + 4, 10000);
        dm.setPort(server.port());
        const int connections = server.connectionCount();
        QVERIFY(server.waitForConnections(connections + 1, 10000));
        QCOMPARE(statusLines(spy), kStarting);

        dm.stopDanMu();
        const int stopped = dm.lookUps();
        QTest::qWait(400);
        QCOMPARE(dm.lookUps(), stopped);
        const QStringList leaving{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
        QCOMPARE(statusLines(spy), kStarting + leaving);
    }
    // The keep-alive's rule, as the keep-alive clock and the reading meet it.
    // A hold begins only where the reading waited for the host with the
    // buffer full; once begun, a keep-alive that finds the buffer drained at
    // that moment is still held while the reading waits (the server's last
    // bytes, and its close, may still be on their way), and goes out once a
    // whole period of a second has passed without a wait, the reading
    // keeping up.
    void keepAliveHoldLastsWhileTheReadingWaits()
    {
        Rara::LYHostQueue queue([](const QString &, int) {}, [](quint64) { return true; }, [] {});
        // A period of a second.
        qint64 now = 0;
        Rara::LYKeepAliveRule rule(queue, [&now] { return now; });
        const auto fallsDue = [&](bool backlogged, bool *waited = nullptr) {
            now += Rara::LYKeepAliveRule::kKeptUpAtLeastMs;
            rule.keepAliveFallsDue(backlogged, waited);
        };
        // A burst that fills the buffer while the host keeps up holds nothing.
        fallsDue(true);
        QVERIFY(!rule.holding());
        QVERIFY(!rule.holdsWrite(true));
        // The reading waits for the host with the buffer full.
        for (int i = 0; i < Rara::LYHostQueue::kMaxQueued; ++i)
            queue.send(1, QStringLiteral("chat %1").arg(i), DanMuText);
        QVERIFY(queue.checkReadingWaitsForHost());
        bool waited = false;
        fallsDue(true, &waited);
        QVERIFY(waited);
        QVERIFY(rule.holding());
        QVERIFY(rule.holdsWrite(false));
        // The reading takes the buffer down between its waits; the
        // keep-alive falls due as the buffer happens to be drained.
        rule.noteRead(true, kBacklogAtMost / 64, kBacklogAtMost);
        rule.noteRead(false, kBacklogAtMost / 64, kBacklogAtMost);
        fallsDue(false);
        QVERIFY2(rule.holding(), "released at a drained moment while the reading still waits for the host");
        // The host takes them down: the period its wait ended in still holds.
        QVERIFY(queue.sendUpTo(queue.mark()));
        QVERIFY(!queue.readingWaitsForHost());
        rule.noteRead(false, kBacklogAtMost / 64, kBacklogAtMost);
        fallsDue(false, &waited);
        QVERIFY(waited);
        QVERIFY(rule.holding());
        // A whole period without a wait: the keep-alive goes out.
        rule.noteRead(false, kBacklogAtMost / 64, kBacklogAtMost);
        fallsDue(false, &waited);
        QVERIFY(!waited);
        QVERIFY(!rule.holding());
        QVERIFY(!rule.holdsWrite(true));
    }

    // A frame the platform writes while the keep-alive's rule holds waits,
    // and goes out once the hold ends, before the keep-alive that ends it:
    // it is neither written at once nor dropped.
    void aFrameHeldByTheKeepAlivesRuleGoesOutWhenTheHoldEnds()
    {
        const auto log = LYTest::captureSessionLog();
        LYFakeTcpServer server;
        QVERIFY(server.listen());
        BareDM dm(server.port(), LYTcpDanMuReceiver::OnLoss::ReportFailed, LYTcpDanMuReceiver::OnLoss::Restart);
        dm.setKeepAliveFrame(QByteArrayLiteral("<ka>"));
        dm.setKeepAlivePeriod(100);
        dm.makeRecords();
        QSignalSpy spy(&dm, &BareDM::receiveMsg);
        dm.startDanMu(QStringLiteral("room"));
        QVERIFY(server.waitForBytes(5));
        QTRY_COMPARE(statusLines(spy), kStarting);
        // The host's thread takes nothing while the server sends far more
        // than may wait: the reading waits with the receive buffer full.
        server.send(QByteArray(4 * 1024 * 1024, 'x'));
        QVERIFY(LYTest::waitWithoutEvents([&] { return dm.readingWaitsForHost(); }, 30000));
        QVERIFY2(dm.answer(QByteArrayLiteral("<answer>")), "the rule did not hold: the reading waits, the buffer is not full");
        QVERIFY2(log->text().contains(QLatin1String("a frame of 8 bytes waits for the keep-alive's rule")),
                 "the frame was written at once while the rule held");
        // The host takes what waits, the reading reads the rest down, and
        // the hold ends at a keep-alive.
        QVERIFY2(LYTest::waitFor([&] { return server.received().contains("<answer><ka>"); }, 60000),
                 qPrintable(QStringLiteral("the server got %1 after the login").arg(QString::fromLatin1(server.received().mid(5)))));
        QCOMPARE(server.received().count("<answer>"), 1);
    }

    // Once the reading has stopped waiting for the host, the keep-alive goes
    // at its period again once the reading has kept up with the server: no
    // read, nor the keep-alive's own look, found the buffer full for a whole
    // period, and for a second at least (a read that finds it drained
    // between reads that find it full only outran what was still on its way;
    // so may a read or two on a busy machine, whose system hands over the
    // server's bytes late); or once it has read more than both sides could
    // hold since the period of its last wait (a server it never keeps up
    // with). While it waits, or reads down less than that, the hold stays.
    void keepAliveHoldEndsOnceTheReadingKeepsUp_data()
    {
        QTest::addColumn<bool>("waitsAgain");
        QTest::addColumn<QVector<bool>>("readsLeaveFull");
        QTest::addColumn<int>("bytesARead");
        QTest::addColumn<bool>("fullAtTheTick");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("periods");
        QTest::addColumn<bool>("held");
        constexpr int kSmall = kBacklogAtMost / 64;
        constexpr int kLarge = kBacklogAtMost / 3;
        constexpr int kSecond = int(Rara::LYKeepAliveRule::kKeptUpAtLeastMs);
        QTest::newRow("the buffer drained for a whole period")
            << false << QVector<bool>{false} << kSmall << false << kSecond << 1 << false;
        QTest::newRow("nothing read for a whole period") << false << QVector<bool>{} << kSmall << false << kSecond << 1 << false;
        QTest::newRow("the buffer drained for short periods that make a second")
            << false << QVector<bool>{false} << kSmall << false << 50 << kSecond / 50 << false;
        QTest::newRow("the buffer drained for a whole period shorter than a second")
            << false << QVector<bool>{false} << kSmall << false << 50 << 1 << true;
        QTest::newRow("a read found the buffer drained between reads that found it full")
            << false << QVector<bool>{true, false, true} << kSmall << true << kSecond << 1 << true;
        QTest::newRow("every read drained the buffer, the keep-alive's look found it full")
            << false << QVector<bool>{false, false} << kSmall << true << kSecond << 1 << true;
        QTest::newRow("a read found the buffer full, the keep-alive's look drained")
            << false << QVector<bool>{false, true, false} << kSmall << false << kSecond << 1 << true;
        QTest::newRow("the reading waits again, the buffer drained for a moment")
            << true << QVector<bool>{false, true, false} << kSmall << false << kSecond << 1 << true;
        QTest::newRow("the reading waits again, the buffer drained")
            << true << QVector<bool>{false} << kSmall << false << kSecond << 1 << true;
        QTest::newRow("the reading reads down a backlog, every read leaving the buffer full")
            << false << QVector<bool>{true, true, true} << kSmall << true << kSecond << 1 << true;
        QTest::newRow("the reading has read past what both sides held at its wait, every read leaving the buffer full")
            << false << QVector<bool>{true, true, true, true} << kLarge << true << kSecond << 1 << false;
        QTest::newRow("the reading waits again after reading past what both sides held")
            << true << QVector<bool>{true, true, true, true} << kLarge << true << kSecond << 1 << true;
    }
    void keepAliveHoldEndsOnceTheReadingKeepsUp()
    {
        QFETCH(bool, waitsAgain);
        QFETCH(QVector<bool>, readsLeaveFull);
        QFETCH(int, bytesARead);
        QFETCH(bool, fullAtTheTick);
        QFETCH(int, periodMs);
        QFETCH(int, periods);
        QFETCH(bool, held);
        Rara::LYHostQueue queue([](const QString &, int) {}, [](quint64) { return true; }, [] {});
        qint64 now = 0;
        Rara::LYKeepAliveRule rule(queue, [&now] { return now; });
        const auto fallsDue = [&](bool backlogged) {
            now += periodMs;
            rule.keepAliveFallsDue(backlogged);
        };
        // The host lags once: the reading waits with the buffer full, and the
        // keep-alive that falls due then is held.
        const auto lag = [&] {
            for (int i = 0; i < Rara::LYHostQueue::kMaxQueued; ++i)
                queue.send(1, QStringLiteral("chat %1").arg(i), DanMuText);
            return queue.checkReadingWaitsForHost() && queue.sendUpTo(queue.mark()) && !queue.readingWaitsForHost();
        };
        QVERIFY(lag());
        // What it read in the period it waited in counts for nothing.
        rule.noteRead(true, 4 * kBacklogAtMost, kBacklogAtMost);
        fallsDue(true);
        QVERIFY(rule.holding());
        // The period after it.
        rule.noteRead(true, kBacklogAtMost / 64, kBacklogAtMost);
        fallsDue(true);
        QVERIFY(rule.holding());
        // The periods the row is about.
        for (int period = 0; period < periods; ++period) {
            if (waitsAgain)
                QVERIFY(lag());
            for (bool full : readsLeaveFull)
                rule.noteRead(full, bytesARead, kBacklogAtMost);
            fallsDue(fullAtTheTick);
            if (period + 1 < periods)
                QVERIFY2(rule.holding(), qPrintable(QStringLiteral("released after %1 ms").arg((period + 1) * periodMs)));
        }
        QCOMPARE(rule.holding(), held);
    }

    // A new connection starts without the last one's waits for the host: its
    // first writes go out, however full the buffer, until its own reading
    // waits.
    void aNewConnectionDoesNotInheritTheLastOnesWait()
    {
        Rara::LYHostQueue queue([](const QString &, int) {}, [](quint64) { return true; }, [] {});
        Rara::LYKeepAliveRule rule(queue);
        for (int i = 0; i < Rara::LYHostQueue::kMaxQueued; ++i)
            queue.send(1, QStringLiteral("chat %1").arg(i), DanMuText);
        QVERIFY(queue.checkReadingWaitsForHost());
        QVERIFY(rule.holdsWrite(true));
        // The host takes them down, and the connection is made anew.
        QVERIFY(queue.sendUpTo(queue.mark()));
        QVERIFY(!queue.readingWaitsForHost());
        rule.reset();
        QVERIFY2(!rule.holdsWrite(true), "the new connection's first write held for the last connection's wait");
        rule.keepAliveFallsDue(true);
        QVERIFY(!rule.holding());
    }
};

LY_TEST_MAIN(TestLYTcpDanMuReceiver)
#include "tst_LYTcpDanMuReceiver.moc"
