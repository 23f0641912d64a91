#include "LYCallWatch.h"
#include "LYFakeWsServer.h"
#include "LYSWebSocket.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTestMain.h"
#include "LYWebSocket.h"
#include "SessionLogFile.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

using LYTest::LYFakeWsServer;

namespace {

// While set, the clients' signals and every line of debug and session-log
// output land here, in the order they happened.
QStringList *g_timeline = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (g_timeline)
        g_timeline->append(msg);
    if (g_previousHandler)
        g_previousHandler(type, ctx, msg);
}

// A client of either kind with every signal it emits recorded by name, in order.
struct Client
{
    std::unique_ptr<Rara::LYWebSocket> ws;
    QStringList events;
    QStringList texts;

    explicit Client(bool twin)
    {
        if (twin)
            ws.reset(new LYSWebSocket);
        else
            ws.reset(new Rara::LYWebSocket);
        auto note = [this](const char *name) {
            return [this, name] {
                events << QLatin1String(name);
                if (g_timeline)
                    g_timeline->append(QLatin1String(name));
            };
        };
        QObject::connect(ws.get(), &Rara::LYWebSocket::ConnectFinish, note("ConnectFinish"));
        QObject::connect(ws.get(), &Rara::LYWebSocket::reConnecSucceedtSignal, note("reconnected"));
        if (auto *s = qobject_cast<LYSWebSocket *>(ws.get())) {
            QObject::connect(s, &LYSWebSocket::ConnectSuccess, note("ConnectSuccess"));
            QObject::connect(s, &LYSWebSocket::ConnectFailure, note("ConnectFailure"));
        }
    }

    void connectTo(const QString &url, int timeoutMs)
    {
        ws->connectWebSocket(url, [this](QString t) { texts << t; }, timeoutMs);
    }
};

QStringList connectedEvents(bool twin)
{
    return twin ? QStringList{"ConnectFinish", "ConnectSuccess"} : QStringList{"ConnectFinish"};
}

QStringList disconnectedEvents(bool twin)
{
    return twin ? QStringList{"ConnectFinish", "ConnectFailure"} : QStringList{"ConnectFinish"};
}

// The time limit ends the wait, then the disconnection is reported as well.
QStringList timedOutEvents(bool twin)
{
    return QStringList{"ConnectFinish"} + disconnectedEvents(twin);
}

// A client on a thread of its own, so that the server's can be the test's,
// whose callback may hold the reading (hold()) until the test lets it go
// (letGo(), or this going away). The thread ends once the callback returns
// true, once the connection ends, or after 30 s.
class ClientOnItsThread
{
public:
    // The callback, on the client's thread: each text the client reads.
    using OnText = std::function<bool(Rara::LYWebSocket &ws, const QString &text)>;

    void start(const QString &url, const OnText &onText)
    {
        m_thread.reset(QThread::create([url, onText] {
            Rara::LYWebSocket ws;
            QEventLoop loop;
            ws.connectWebSocket(
                url,
                [&](QString text) {
                    if (onText(ws, text))
                        loop.quit();
                },
                30000);
            // The next wait's end is the disconnection.
            QObject::connect(&ws, &Rara::LYWebSocket::ConnectFinish, &loop, &QEventLoop::quit);
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }));
        m_thread->start();
    }
    ~ClientOnItsThread()
    {
        letGo();
        if (m_thread)
            m_thread->wait();
    }

    // The callback: holds the reading until the test lets it go.
    void hold()
    {
        m_holding.release();
        m_release.acquire();
    }
    // The times the callback came to hold the reading.
    int holds() const { return m_holding.available(); }
    void letGo() { m_release.release(); }
    bool wait(int ms) { return m_thread->wait(ms); }

private:
    QSemaphore m_holding;
    QSemaphore m_release;
    std::unique_ptr<QThread> m_thread;
};

} // namespace

class tst_LYWebSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void connectSendReceive_data();
    void connectSendReceive();
    void reconnectOnSend_data();
    void reconnectOnSend();
    void failedReconnectDropsTextAndReports_data();
    void failedReconnectDropsTextAndReports();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void connectionAfterTimeOutCounts_data();
    void connectionAfterTimeOutCounts();
    void refusedHandshakeEndsWaitAtOnce_data();
    void refusedHandshakeEndsWaitAtOnce();
    void secureConnection_data();
    void secureConnection();
    void untrustedCertificateRefused_data();
    void untrustedCertificateRefused();
    void timeOutReportsInOrder();
    void logKeepsTextsAndQueryOut();
    void secondConnectReplacesAddressAndCallback();
    void sendAfterCloseReconnects();
    void sendBeforeConnectSendsNothing();
    void incomingMessageLimit_data();
    void incomingMessageLimit();
    void textSentWhileTheCallbackHoldsTheReadingLeavesAtOnce();
    void noTextGoesOutAfterTheServersCloseAndAllItSentIsRead();

private:
    LYTest::LYTestCa m_ca;
};

static void addKinds()
{
    QTest::addColumn<bool>("twin");
    QTest::newRow("LYWebSocket") << false;
    QTest::newRow("LYSWebSocket") << true;
}

void tst_LYWebSocket::initTestCase()
{
    QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
    // Clients take the default configuration when they are built.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(m_ca.caCertificate());
    QSslConfiguration::setDefaultConfiguration(conf);
    g_previousHandler = qInstallMessageHandler(captureLog);
    // Session-log lines reach the debug output only while the log's folder exists.
    QVERIFY(QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).absolutePath()));
}

void tst_LYWebSocket::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void tst_LYWebSocket::cleanup()
{
    g_timeline = nullptr;
}

static QSslConfiguration serverTls(const QSslCertificate &cert, const QSslKey &key)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(cert);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    return conf;
}

void tst_LYWebSocket::connectSendReceive_data() { addKinds(); }

void tst_LYWebSocket::connectSendReceive()
{
    QFETCH(bool, twin);
    LYFakeWsServer server;
    QVERIFY(server.listen());
    server.setGreeting({QStringLiteral("hello"), QStringLiteral("{\"cmd\":\"ready\"}")});

    Client c(twin);
    // The limit outlasts the watch's: the wait ends on connection, not at it.
    QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { c.connectTo(server.url(), LYTest::LYCallWatch::kOutlastsMs); }),
             "the wait ran to the limit");
    QCOMPARE(c.events, connectedEvents(twin));
    QCOMPARE(server.handshakes(), 1);

    QTRY_COMPARE(c.texts, (QStringList{"hello", "{\"cmd\":\"ready\"}"}));

    const QString text = QStringLiteral("{\"msg\":\"弹幕 ✓\"}");
    c.ws->sendTextMsg(text);
    c.ws->sendTextMsg(QStringLiteral("second"));
    QTRY_COMPARE(server.received(), (QStringList{text, "second"}));

    server.sendText(QStringLiteral("push"));
    QTRY_COMPARE(c.texts.size(), 3);
    QCOMPARE(c.texts.last(), QStringLiteral("push"));
    QCOMPARE(server.handshakes(), 1);
    QVERIFY(!c.events.contains("reconnected"));

    c.ws->closeWebSocket();
    QTRY_COMPARE(server.openClients(), 0);
    QTRY_COMPARE(c.events, connectedEvents(twin) + disconnectedEvents(twin));
}

void tst_LYWebSocket::reconnectOnSend_data() { addKinds(); }

void tst_LYWebSocket::reconnectOnSend()
{
    QFETCH(bool, twin);
    LYFakeWsServer server;
    QVERIFY(server.listen());
    Client c(twin);
    c.connectTo(server.url(), 30000);
    QCOMPARE(server.handshakes(), 1);

    server.closeClients();
    QTRY_COMPARE(c.events, connectedEvents(twin) + disconnectedEvents(twin));
    c.events.clear();

    // A listener of the reconnect signal sends first; its text must reach the
    // wire before the pending one, whose log entry comes before the signal.
    QObject::connect(c.ws.get(), &Rara::LYWebSocket::reConnecSucceedtSignal, c.ws.get(),
                     [&c] { c.ws->sendTextMsg(QStringLiteral("login")); });
    QStringList timeline;
    g_timeline = &timeline;
    c.ws->sendTextMsg(QStringLiteral("T"));
    g_timeline = nullptr;
    const int entryOfT = timeline.indexOf(QStringLiteral("send text, length: 1"));
    QVERIFY2(entryOfT >= 0, qPrintable(timeline.join('\n')));
    QVERIFY2(entryOfT < timeline.indexOf(QStringLiteral("reconnected")), qPrintable(timeline.join('\n')));

    QCOMPARE(server.handshakes(), 2);
    QCOMPARE(c.events, connectedEvents(twin) + QStringList{"reconnected"});
    QTRY_COMPARE(server.received(), (QStringList{"login", "T"}));
}

void tst_LYWebSocket::failedReconnectDropsTextAndReports_data() { addKinds(); }

void tst_LYWebSocket::failedReconnectDropsTextAndReports()
{
    QFETCH(bool, twin);
    LYFakeWsServer server;
    QVERIFY(server.listen());
    Client c(twin);
    c.connectTo(server.url(), 30000);
    QCOMPARE(server.handshakes(), 1);

    server.setMode(LYFakeWsServer::Mode::Refuse);
    server.closeClients();
    QTRY_COMPARE(c.events.size(), connectedEvents(twin).size() + disconnectedEvents(twin).size());
    c.events.clear();

    QVERIFY(!c.ws->sendTextMsg(QStringLiteral("lost")));
    QCOMPARE(server.handshakes(), 1);
    QVERIFY(!c.events.contains("reconnected"));
    QVERIFY(!c.events.contains("ConnectSuccess"));
    if (twin)
        QCOMPARE(c.events.last(), QStringLiteral("ConnectFailure"));

    // The next text tries again and goes through once the server accepts.
    server.setMode(LYFakeWsServer::Mode::Accept);
    QVERIFY(c.ws->sendTextMsg(QStringLiteral("kept")));
    QCOMPARE(server.handshakes(), 2);
    QTRY_COMPARE(server.received(), QStringList{"kept"});
}

void tst_LYWebSocket::silentServerTimesOut_data() { addKinds(); }

void tst_LYWebSocket::silentServerTimesOut()
{
    QFETCH(bool, twin);
    LYFakeWsServer server(LYFakeWsServer::Mode::Silent);
    QVERIFY(server.listen());
    Client c(twin);

    const int limit = 300;
    QElapsedTimer clock;
    clock.start();
    c.connectTo(server.url(), limit);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= limit * 9 / 10, qPrintable(QString::number(took)));
    QTRY_COMPARE(server.tcpConnections(), 1);

    const QStringList timedOut = timedOutEvents(twin);
    QCOMPARE(c.events, timedOut);

    // A send reconnects, runs out the same way and sends nothing.
    c.events.clear();
    clock.restart();
    c.ws->sendTextMsg(QStringLiteral("x"));
    QVERIFY(clock.elapsed() >= limit * 9 / 10);
    QCOMPARE(c.events, timedOut);
    QTRY_COMPARE(server.tcpConnections(), 2);
}

void tst_LYWebSocket::connectionAfterTimeOutCounts_data() { addKinds(); }

void tst_LYWebSocket::connectionAfterTimeOutCounts()
{
    QFETCH(bool, twin);
    LYFakeWsServer server;
    QVERIFY(server.listen());
    Client c(twin);

    // A limit of 0 ends the wait on the first turn, before any handshake.
    c.connectTo(server.url(), 0);
    QCOMPARE(server.handshakes(), 0);
    QCOMPARE(c.events.first(), QStringLiteral("ConnectFinish"));

    // The handshake goes on and still counts as connected. The plain client's
    // time-out already ended in "ConnectFinish": wait for the whole list, or
    // the send below may run before the client has heard the server's answer.
    QTRY_COMPARE(server.handshakes(), 1);
    QTRY_COMPARE(c.events, timedOutEvents(twin) + connectedEvents(twin));
    c.ws->sendTextMsg(QStringLiteral("direct"));
    QTRY_COMPARE(server.received(), QStringList{"direct"});
    QCOMPARE(server.handshakes(), 1);
    QVERIFY(!c.events.contains("reconnected"));
}

void tst_LYWebSocket::refusedHandshakeEndsWaitAtOnce_data() { addKinds(); }

void tst_LYWebSocket::refusedHandshakeEndsWaitAtOnce()
{
    QFETCH(bool, twin);
    LYFakeWsServer server(LYFakeWsServer::Mode::Refuse);
    QVERIFY(server.listen());
    Client c(twin);

    // The limit outlasts the watch's: a refusal ends the wait before it.
    QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { c.connectTo(server.url(), LYTest::LYCallWatch::kOutlastsMs); }),
             "the wait ran to the limit");
    QCOMPARE(c.events, disconnectedEvents(twin));
    QCOMPARE(server.handshakes(), 0);
    QVERIFY(c.texts.isEmpty());
}

void tst_LYWebSocket::secureConnection_data() { addKinds(); }

void tst_LYWebSocket::secureConnection()
{
    QFETCH(bool, twin);
    LYFakeWsServer server;
    QVERIFY(server.listenSecure(serverTls(m_ca.serverCertificate(), m_ca.serverKey())));
    server.setGreeting({QStringLiteral("secure hello")});

    Client c(twin);
    c.connectTo(server.url(QStringLiteral("localhost")), 30000);
    QCOMPARE(c.events, connectedEvents(twin));
    QTRY_COMPARE(c.texts, QStringList{"secure hello"});
    c.ws->sendTextMsg(QStringLiteral("over tls"));
    QTRY_COMPARE(server.received(), QStringList{"over tls"});
}

void tst_LYWebSocket::untrustedCertificateRefused_data() { addKinds(); }

void tst_LYWebSocket::untrustedCertificateRefused()
{
    QFETCH(bool, twin);
    LYFakeWsServer server;
    QVERIFY(server.listenSecure(serverTls(m_ca.untrustedCertificate(), m_ca.untrustedKey())));

    Client c(twin);
    // The limit outlasts the watch's: a TLS failure ends the wait before it.
    QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { c.connectTo(server.url(), LYTest::LYCallWatch::kOutlastsMs); }),
             "the wait ran to the limit");
    QCOMPARE(c.events, disconnectedEvents(twin));
    QCOMPARE(server.handshakes(), 0);

    // A send tries again and is refused the same way: nothing goes out.
    c.events.clear();
    c.ws->sendTextMsg(QStringLiteral("never in the clear"));
    QCOMPARE(c.events, disconnectedEvents(twin));
    QCOMPARE(server.handshakes(), 0);
    QVERIFY(server.received().isEmpty());
}

void tst_LYWebSocket::timeOutReportsInOrder()
{
    LYFakeWsServer server(LYFakeWsServer::Mode::Silent);
    QVERIFY(server.listen());
    Client c(true);
    QStringList timeline;
    g_timeline = &timeline;
    c.connectTo(server.url(), 100);
    g_timeline = nullptr;

    const QStringList wanted{"ConnectFinish", "WebSocket disconnected: IP", "ConnectFinish", "ConnectFailure"};
    QStringList seen;
    for (const QString &line : qAsConst(timeline))
        if (wanted.contains(line))
            seen << line;
    QCOMPARE(seen, wanted);
}

void tst_LYWebSocket::logKeepsTextsAndQueryOut()
{
    LYFakeWsServer server;
    QVERIFY(server.listen());
    QStringList timeline;
    g_timeline = &timeline;

    Client c(true);
    c.connectTo(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/chat?token=QUERYSECRET")), 30000);
    c.ws->sendTextMsg(QStringLiteral("TEXTSECRET"));
    QTRY_COMPARE(server.received().size(), 1);

    // Through the reconnect, and once more when the reconnect is refused.
    server.closeClients();
    QTRY_VERIFY(c.events.endsWith(QStringLiteral("ConnectFailure")));
    c.ws->sendTextMsg(QStringLiteral("TEXTSECRET"));
    QTRY_COMPARE(server.received().size(), 2);
    server.setMode(LYFakeWsServer::Mode::Refuse);
    server.closeClients();
    QTRY_COMPARE(c.events.count(QStringLiteral("ConnectFailure")), 2);
    c.ws->sendTextMsg(QStringLiteral("TEXTSECRET"));
    g_timeline = nullptr;

    const QString log = timeline.join('\n');
    QVERIFY2(!log.contains(QStringLiteral("SECRET")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("send text, length: 10")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("text not sent, length: 10")), qPrintable(log));
    QVERIFY2(log.contains(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/chat"))), qPrintable(log));
}

void tst_LYWebSocket::secondConnectReplacesAddressAndCallback()
{
    LYFakeWsServer a, b;
    QVERIFY(a.listen());
    QVERIFY(b.listen());
    b.setGreeting({QStringLiteral("from b")});

    Rara::LYWebSocket ws;
    QStringList first, second;
    ws.connectWebSocket(a.url(), [&](QString t) { first << t; }, 10000);
    ws.connectWebSocket(b.url(), [&](QString t) { second << t; }, 10000);
    QCOMPARE(b.handshakes(), 1);
    QTRY_COMPARE(second, QStringList{"from b"});

    QSignalSpy finish(&ws, &Rara::LYWebSocket::ConnectFinish);
    b.closeClients();
    QTRY_COMPARE(finish.count(), 1);
    QSignalSpy reconnected(&ws, &Rara::LYWebSocket::reConnecSucceedtSignal);
    ws.sendTextMsg(QStringLiteral("to b"));
    QCOMPARE(reconnected.count(), 1);
    QCOMPARE(b.handshakes(), 2);
    QCOMPARE(a.handshakes(), 1);
    QTRY_COMPARE(b.received(), QStringList{"to b"});
    QTRY_COMPARE(second, (QStringList{"from b", "from b"}));
    QVERIFY(first.isEmpty());
    QVERIFY(a.received().isEmpty());
}

void tst_LYWebSocket::sendAfterCloseReconnects()
{
    LYFakeWsServer server;
    QVERIFY(server.listen());
    Rara::LYWebSocket ws;
    ws.connectWebSocket(server.url(), [](QString) {}, 10000);
    QCOMPARE(server.handshakes(), 1);

    ws.closeWebSocket();
    ws.sendTextMsg(QStringLiteral("after close"));
    QCOMPARE(server.handshakes(), 2);
    QTRY_COMPARE(server.received(), QStringList{"after close"});
}

void tst_LYWebSocket::sendBeforeConnectSendsNothing()
{
    LYSWebSocket ws;
    QSignalSpy finish(&ws, &Rara::LYWebSocket::ConnectFinish);
    QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { ws.sendTextMsg(QStringLiteral("nowhere")); }),
             "the send waited");
    QCOMPARE(finish.count(), 0);
}

void tst_LYWebSocket::incomingMessageLimit_data()
{
    QTest::addColumn<bool>("twin");
    QTest::addColumn<int>("limit");     // services.ini [Limits] websocket.maxMessageBytes; 0: not set
    QTest::addColumn<int>("frameSize"); // the server's largest frame, in bytes
    QTest::addColumn<int>("bytes");     // the message the server sends, in UTF-8 bytes
    QTest::addColumn<QString>("fill");  // the character the message is made of ("m" pads it)
    QTest::addColumn<bool>("taken");
    const int mib = 1024 * 1024;
    const struct
    {
        const char *name;
        int limit, frameSize, bytes;
        const char *fill;
        bool taken;
    } rows[] = {
        {"default: 1 MiB in one frame", 0, 2 * mib, mib, "m", true},
        {"default: a byte over in one frame", 0, 2 * mib, mib + 1, "m", false},
        {"default: a byte over in frames under it", 0, mib / 2, mib + 1, "m", false},
        {"set: at the limit in frames", 4096, 1000, 4096, "m", true},
        {"set: a byte over in frames under it", 4096, 1000, 4097, "m", false},
        {"set: a byte over in one frame", 4096, 8192, 4097, "m", false},
        {"not a number: the default", -1, 2 * mib, mib, "m", true},
        // Multi-byte text: fewer UTF-16 units than bytes, and the limit is in bytes.
        {"set: CJK under it in UTF-16 units, over it in bytes, in frames", 4096, 1000, 6000, "弹", false},
        {"set: CJK under it in UTF-16 units, over it in bytes, in one frame", 4096, 8192, 6000, "弹", false},
        {"set: CJK at the limit in bytes, in frames", 4096, 1000, 4096, "弹", true},
        {"set: CJK a byte over, in frames", 4096, 1000, 4097, "弹", false},
        {"set: two-byte letters a byte over, in frames", 4096, 1000, 4097, "é", false},
        {"set: four-byte characters at the limit in bytes, in frames", 4096, 1000, 4096, "😀", true},
        {"set: four-byte characters a byte over, in frames", 4096, 1000, 4097, "😀", false},
        {"default: 1 MiB of CJK in frames", 0, 4096, mib, "弹", true},
        {"default: 3,135,000 bytes of CJK in frames", 0, 4096, 3135000, "弹", false},
    };
    for (bool twin : {false, true})
        for (const auto &r : rows)
            QTest::addRow("%s, %s", twin ? "LYSWebSocket" : "LYWebSocket", r.name)
                << twin << r.limit << r.frameSize << r.bytes << QString::fromUtf8(r.fill) << r.taken;
}

// A message beyond the limit closes the connection as a failed read and is
// never handed on; one at the limit is, and the connection stays. The next
// text reconnects as after any loss.
void tst_LYWebSocket::incomingMessageLimit()
{
    QFETCH(bool, twin);
    QFETCH(int, limit);
    QFETCH(int, frameSize);
    QFETCH(int, bytes);
    QFETCH(QString, fill);
    QFETCH(bool, taken);
    LYTest::LYTempAppData appData;
    if (limit > 0)
        appData.writeServices({}, {{QStringLiteral("websocket.maxMessageBytes"), limit}});
    else if (limit < 0)
        QSettings(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("Limits/websocket.maxMessageBytes"), QStringLiteral("lots"));
    LYFakeWsServer server;
    QVERIFY(server.listen());
    server.setOutgoingFrameSize(quint64(frameSize));
    Client c(twin);
    c.connectTo(server.url(), 30000);
    QCOMPARE(c.events, connectedEvents(twin));

    const int fillBytes = fill.toUtf8().size();
    const QString message = fill.repeated(bytes / fillBytes) + QString(bytes % fillBytes, QLatin1Char('m'));
    QCOMPARE(message.toUtf8().size(), bytes);
    QStringList timeline;
    g_timeline = &timeline;
    // A failed check returns early; the client's last lines must not reach a list that is gone.
    const auto unhook = qScopeGuard([] { g_timeline = nullptr; });
    server.sendText(message);
    server.sendText(QStringLiteral("after"));
    if (taken) {
        QTRY_COMPARE(c.texts.size(), 2);
        QVERIFY(c.texts.first() == message);
        QCOMPARE(c.texts.last(), QStringLiteral("after"));
        QCOMPARE(c.events, connectedEvents(twin));
        QCOMPARE(server.openClients(), 1);
    } else {
        QTRY_COMPARE(c.events, connectedEvents(twin) + disconnectedEvents(twin));
        QTRY_COMPARE(server.openClients(), 0);
        QVERIFY(c.texts.isEmpty());
        const QString log = timeline.join('\n');
        QVERIFY2(log.contains(QStringLiteral("read failed")), qPrintable(log.left(2000)));
        QVERIFY2(!log.contains(fill.repeated(4)), "the message stays out of the log");

        QVERIFY(c.ws->sendTextMsg(QStringLiteral("again")));
        QCOMPARE(server.handshakes(), 2);
        QTRY_COMPARE(server.received(), QStringList{"again"});
        QCOMPARE(c.texts, QStringList());
    }
}

// A callback may hold the reading (a receiver whose host lags does): a text
// it sends meanwhile, a heartbeat say, reaches the server while it holds,
// not once its thread's event loop runs again.
void tst_LYWebSocket::textSentWhileTheCallbackHoldsTheReadingLeavesAtOnce()
{
    LYFakeWsServer server;
    QVERIFY(server.listen());
    std::atomic<bool> sent{false};
    ClientOnItsThread client;
    client.start(server.url(), [&](Rara::LYWebSocket &ws, const QString &text) {
        if (text != QLatin1String("hold"))
            return false;
        sent = ws.sendTextMsg(QStringLiteral("from inside"));
        client.hold();
        return true;
    });
    QTRY_COMPARE(server.openClients(), 1);
    server.sendText(QStringLiteral("hold"));
    QTRY_COMPARE(client.holds(), 1);
    QVERIFY(sent);
    QTRY_COMPARE(server.received(), QStringList{QStringLiteral("from inside")});
    QCOMPARE(client.holds(), 1);
}

// The server closes properly while a callback holds the reading, much of
// what it sent before still in the system's buffers with its close behind
// it. A write would draw the server's reset: a text sent from inside the
// callback is not sent, and every frame is still handed on, in order, then
// the disconnection.
void tst_LYWebSocket::noTextGoesOutAfterTheServersCloseAndAllItSentIsRead()
{
    LYTest::LYTempAppData appData;
    // Small reads, so that a held callback leaves most frames unread.
    appData.writeServices({}, {{QStringLiteral("websocket.maxMessageBytes"), 256}});
    LYFakeWsServer server;
    QVERIFY(server.listen());
    const auto frame = [](int i) { return QString::number(i).leftJustified(100, QLatin1Char('.')); };
    const int frames = 200;
    std::atomic<int> sent{-1};
    QStringList texts;
    ClientOnItsThread client;
    client.start(server.url(), [&](Rara::LYWebSocket &ws, const QString &text) {
        texts << text;
        if (texts.size() == 1) {
            client.hold();
            sent = ws.sendTextMsg(QStringLiteral("late")) ? 1 : 0;
        }
        return false;
    });
    QTRY_COMPARE(server.openClients(), 1);
    for (int i = 0; i < frames; ++i)
        server.sendText(frame(i));
    QVERIFY(server.writeOut(10000));
    QTRY_COMPARE(client.holds(), 1);
    // Everything sent is in the client's system, the close behind it.
    server.endClients(LYTest::LYServerEnd::After::Taken);
    QTRY_VERIFY(server.hasEnded());
    client.letGo();
    QVERIFY(client.wait(40000));
    QCOMPARE(sent.load(), 0);
    QCOMPARE(texts.size(), frames);
    for (int i = 0; i < frames; ++i)
        QCOMPARE(texts.at(i), frame(i));
    // Whatever the client wrote came before its own close.
    QTRY_COMPARE(server.openClients(), 0);
    QCOMPARE(server.receivedAfterEnd(), QStringList());
}

LY_TEST_MAIN_CORE(tst_LYWebSocket)
#include "tst_LYWebSocket.moc"
