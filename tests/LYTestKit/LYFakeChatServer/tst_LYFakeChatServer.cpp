#include "LYCallWatch.h"
#include "LYFakeChatServer.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QSemaphore>
#include <QTcpSocket>

#include <atomic>
#include <memory>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using LYTest::LYFakeChatServer;
using FrameRule = LYFakeChatServer::FrameRule;

namespace {

// Rules of headers unlike the existing platforms' ones, by name.
FrameRule ruleNamed(const QString &name)
{
    if (name == QLatin1String("bigWhole16"))
        return FrameRule::wholeLength(16, 0, 4, true);
    if (name == QLatin1String("afterItself12")) {
        FrameRule rule = FrameRule::wholeLength(12, 0, 4, false);
        rule.lengthAdds = 4;
        return rule;
    }
    if (name == QLatin1String("bigBody4"))
        return FrameRule::bodyLength(4, 0, 4, true);
    // A 6-byte header with a one-byte body length, beside a 4-byte heartbeat
    // that has none: the fields cannot say it, a size rule of its own can.
    FrameRule rule;
    rule.headerSize = 6;
    rule.sizeOf = [](const QByteArray &b) {
        if (b.size() < 4)
            return 0;
        if (b.at(2) == 0 && b.at(3) == 0)
            return 4;
        return b.size() < 6 ? 0 : 6 + int(uchar(b.at(5)));
    };
    return rule;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The first four payload bytes name a frame's kind.
QString kindOf(const LYFakeChatServer::Frame &frame)
{
    return QString::fromLatin1(frame.payload.left(4));
}

bool connectTo(QTcpSocket &client, const LYFakeChatServer &server)
{
    client.connectToHost(QString::fromLatin1(LYFakeChatServer::host()), server.port());
    return client.waitForConnected(10000);
}

// Connections 0 and 1, in that order.
bool connectBoth(QTcpSocket &first, QTcpSocket &second, const LYFakeChatServer &server)
{
    return connectTo(first, server) && server.waitForConnections(1) && connectTo(second, server)
        && server.waitForConnections(2);
}

// Reads until the peer closed, or 10 s passed.
QByteArray readToClose(QTcpSocket &client)
{
    QByteArray out;
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(10000))
        out += client.readAll();
    return out + client.readAll();
}

// A plain socket, for what Qt's does not show: a reset apart from a close,
// and a close with bytes unread. Reads give up after 10 s.
int connectRaw(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// What the framed fake adds to the plain TCP fake: framing by a rule,
// recording, answers by kind, and ordered, paced pushes.
class TestLYFakeChatServer : public QObject
{
    Q_OBJECT
private slots:
    void framesByRule_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QByteArrayList>("headers");
        QTest::addColumn<QByteArrayList>("payloads");
        QTest::addColumn<int>("pieceSize"); // 0: one write

        struct Fixture
        {
            const char *name;
            const char *rule;
            QByteArrayList headers;
            QByteArrayList payloads;
        };
        const Fixture fixtures[] = {
            {"big-endian u32 counting the header",
             "bigWhole16",
             {hex("00000010 0010 0001 00000002 00000001"), hex("0000001f 0010 0001 00000007 00000001")},
             {QByteArray(), QByteArray("{\"roomid\":5440}")}},
            {"little-endian u32 counting from after itself",
             "afterItself12",
             {hex("11000000 11000000 b1020000"), hex("0a000000 0a000000 b1020000")},
             {QByteArray("type@=a/\0", 9), QByteArray("x\0", 2)}},
            {"big-endian u32 counting the body",
             "bigBody4",
             {hex("00000007"), hex("00000000"), hex("00000002")},
             {QByteArray("{\"a\":1}"), QByteArray(), QByteArray("{}")}},
            {"a size rule of its own",
             "ownSize",
             {hex("00060000"), hex("000600020005"), hex("00060000")},
             {QByteArray(), QByteArray("u:1\nk"), QByteArray()}},
        };
        for (const Fixture &f : fixtures) {
            QTest::addRow("%s, one write", f.name) << f.rule << f.headers << f.payloads << 0;
            QTest::addRow("%s, byte by byte", f.name) << f.rule << f.headers << f.payloads << 1;
        }
    }
    void framesByRule()
    {
        QFETCH(QString, rule);
        QFETCH(QByteArrayList, headers);
        QFETCH(QByteArrayList, payloads);
        QFETCH(int, pieceSize);

        LYFakeChatServer server(ruleNamed(rule), kindOf);
        QVERIFY(server.listen());
        QTcpSocket client;
        QVERIFY(connectTo(client, server));
        QByteArray stream;
        for (int i = 0; i < headers.size(); ++i)
            stream += headers.at(i) + payloads.at(i);
        if (pieceSize == 0) {
            client.write(stream);
        } else {
            // Each piece only after the last was read, so each is a read of its own.
            for (int at = 0; at < stream.size(); at += pieceSize) {
                client.write(stream.mid(at, pieceSize));
                QVERIFY(client.waitForBytesWritten(10000));
                QVERIFY(server.tcp().waitForBytes(at + 1, 10000));
            }
        }
        QVERIFY(server.tcp().waitForBytes(stream.size(), 10000));
        QTRY_COMPARE_WITH_TIMEOUT(server.frames().size(), headers.size(), 10000);

        const QList<LYFakeChatServer::Frame> frames = server.frames();
        for (int i = 0; i < frames.size(); ++i) {
            QCOMPARE(frames.at(i).header.toHex(' '), headers.at(i).toHex(' '));
            QCOMPARE(frames.at(i).payload, payloads.at(i));
            QCOMPARE(frames.at(i).kind, QString::fromLatin1(payloads.at(i).left(4)));
            QCOMPARE(frames.at(i).connection, 0);
        }
        QVERIFY(server.framingError(0).isEmpty());
    }

    // Bytes that are no frame end the framing of that connection; what came
    // before stays recorded, and other connections go on.
    void bytesThatAreNoFrame_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("length shorter than the header") << hex("0000000f 0010 0001 00000007 00000001");
        QTest::newRow("length over 1 MiB") << hex("00100001 0010 0001 00000007 00000001");
        QTest::newRow("zero length") << hex("00000000 0010 0001 00000007 00000001");
    }
    void bytesThatAreNoFrame()
    {
        QFETCH(QByteArray, bad);
        const QByteArray good = hex("00000014 0010 0001 00000005 00000001") + "ping";
        LYFakeChatServer server(ruleNamed(QStringLiteral("bigWhole16")), kindOf);
        QVERIFY(server.listen());
        QTcpSocket first, second;
        QVERIFY(connectBoth(first, second, server));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("connection 0: no frame at")));
        first.write(good + bad + good);
        QTRY_VERIFY_WITH_TIMEOUT(!server.framingError(0).isEmpty(), 10000);
        second.write(good);
        QVERIFY(server.waitForFrames(QStringLiteral("ping"), 2, 10000));
        const QList<LYFakeChatServer::Frame> frames = server.frames();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).connection, 0);
        QCOMPARE(frames.at(1).connection, 1);
        QVERIFY(server.framingError(1).isEmpty());
    }

    // A frame cut across reads on one connection is not mixed up with the
    // frames of another arriving in between.
    void eachConnectionFramesItsOwnBytes()
    {
        const QByteArray join = hex("0000001a 0010 0001 00000007 00000001") + "join-room1";
        LYFakeChatServer server(ruleNamed(QStringLiteral("bigWhole16")), kindOf);
        QVERIFY(server.listen());
        QTcpSocket first, second;
        QVERIFY(connectBoth(first, second, server));

        first.write(join.left(20));
        QVERIFY(server.tcp().waitForBytes(20, 10000));
        second.write(join);
        QVERIFY(server.waitForFrames(QStringLiteral("join"), 1, 10000));
        first.write(join.mid(20));
        QVERIFY(server.waitForFrames(QStringLiteral("join"), 2, 10000));
        const QList<LYFakeChatServer::Frame> frames = server.frames();
        QCOMPARE(frames.at(0).connection, 1);
        QCOMPARE(frames.at(1).connection, 0);
        QCOMPARE(frames.at(1).payload, frames.at(0).payload);
    }

    // Answers go out per frame of their kind, until removed or silenced.
    void answersByKind_data()
    {
        QTest::addColumn<QString>("change"); // made after the first join
        QTest::addColumn<int>("answers");    // to two joins
        QTest::newRow("kept") << QString() << 2;
        QTest::newRow("removed") << QStringLiteral("remove") << 1;
        QTest::newRow("silent") << QStringLiteral("silent") << 1;
    }
    void answersByKind()
    {
        QFETCH(QString, change);
        QFETCH(int, answers);
        const QByteArray join = hex("00000014 0010 0001 00000007 00000001") + "join";
        const QByteArray heartbeat = hex("00000014 0010 0001 00000002 00000001") + "beat";
        const QByteArray reply = hex("00000014 0010 0001 00000008 00000001") + "done";
        LYFakeChatServer server(ruleNamed(QStringLiteral("bigWhole16")), kindOf);
        server.setAnswer(QStringLiteral("join"), reply);
        QVERIFY(server.listen());
        QTcpSocket client;
        QVERIFY(connectTo(client, server));

        client.write(heartbeat + join);
        QVERIFY(server.waitForFrames(QStringLiteral("join"), 1, 10000));
        if (change == QLatin1String("remove"))
            server.setAnswer(QStringLiteral("join"), QByteArray());
        else if (change == QLatin1String("silent"))
            server.setSilent(true);
        client.write(join + heartbeat);
        QVERIFY(server.waitForFrames(QStringLiteral("beat"), 2, 10000));
        // Answers are written before the frame after them is read: all are out.
        server.closeConnection();
        QCOMPARE(readToClose(client), reply.repeated(answers));
    }

    // Pushes leave in call order, pieces as separate writes with the pauses
    // between them, and a close only after all of them; the caller waits for
    // none of it.
    void pushesLeaveInOrderAndPaced()
    {
        LYFakeChatServer server(ruleNamed(QStringLiteral("bigWhole16")));
        struct Write
        {
            int connection;
            QByteArray bytes;
            std::chrono::steady_clock::time_point at;
        };
        QMutex mutex;
        QVector<Write> writes;
        // The server's thread is held after the first piece until the test
        // lets it go: the calls must return meanwhile.
        const auto mayGoOn = std::make_shared<QSemaphore>();
        server.tcp().setWriteObserver([&, mayGoOn](int connection, const QByteArray &bytes,
                                                   std::chrono::steady_clock::time_point at) {
            bool first = false;
            {
                QMutexLocker lock(&mutex);
                writes.append({connection, bytes, at});
                first = writes.size() == 1;
            }
            if (first)
                mayGoOn->tryAcquire(1, 120000);
        });
        QVERIFY(server.listen());
        QTcpSocket client;
        QVERIFY(connectTo(client, server));
        QVERIFY(server.waitForConnections(1));

        const int pauseMs = 60;
        const bool returned = LYTest::LYCallWatch::returnsWhileItGoesOn(
            [&] {
                server.pushSplit("abcdefgh", 3, pauseMs);
                server.push("XY");
                server.closeConnection();
            },
            [&] { mayGoOn->release(); });
        if (returned)
            mayGoOn->release();
        QVERIFY2(returned, "the caller waited for the writes");
        QCOMPARE(readToClose(client), QByteArray("abcdefghXY"));

        QMutexLocker lock(&mutex);
        QByteArrayList pieces;
        for (const Write &w : writes) {
            QCOMPARE(w.connection, 0);
            pieces << w.bytes;
        }
        QCOMPARE(pieces, (QByteArrayList{"abc", "def", "gh", "XY"}));
        using std::chrono::milliseconds;
        // A precise timer never fires early; 1 ms slack for the clock's rounding.
        QVERIFY(writes.at(1).at - writes.at(0).at >= milliseconds(pauseMs - 1));
        QVERIFY(writes.at(2).at - writes.at(1).at >= milliseconds(pauseMs - 1));
    }

    // A client that sends its last frame and closes with bytes unread resets
    // the connection; the fake's next write then fails, and that frame must
    // still be recorded.
    void lastFrameOfAClientThatWentIsKept()
    {
        LYFakeChatServer server(ruleNamed(QStringLiteral("bigBody4")), kindOf);
        QSemaphore entered, release;
        std::atomic<int> writes{0};
        // Holds the server thread after the first piece until the client is gone.
        server.tcp().setWriteObserver([&](int, const QByteArray &, std::chrono::steady_clock::time_point) {
            if (writes++ == 0) {
                entered.release();
                release.tryAcquire(1, 10000);
            }
        });
        QVERIFY(server.listen());
        const int fd = connectRaw(server.port());
        QVERIFY(fd >= 0);
        QVERIFY(server.waitForConnections(1));

        server.pushSplit(hex("00000002") + "{}" + hex("00000002") + "{}", 6, 0);
        QVERIFY(entered.tryAcquire(1, 10000));
        const QByteArray bye = hex("00000003") + "bye";
        QCOMPARE(int(::send(fd, bye.constData(), size_t(bye.size()), 0)), bye.size());
        ::close(fd);
        release.release();

        QVERIFY(server.waitForFrames(QStringLiteral("bye"), 1, 10000));
        QVERIFY(server.waitForClosed(0));
    }

    // The client sees a close as the end of the stream and a reset as an error.
    void closeAndReset_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("error");
        QTest::newRow("close") << false << 0 << 0;
        QTest::newRow("reset") << true << -1 << int(ECONNRESET);
    }
    void closeAndReset()
    {
        QFETCH(bool, reset);
        QFETCH(int, result);
        QFETCH(int, error);
        LYFakeChatServer server(ruleNamed(QStringLiteral("bigWhole16")));
        QVERIFY(server.listen());

        const int fd = connectRaw(server.port());
        QVERIFY(fd >= 0);
        QVERIFY(server.waitForConnections(1));

        if (reset)
            server.resetConnection();
        else
            server.closeConnection();
        QVERIFY(server.waitForClosed(0));
        char byte = 0;
        errno = 0;
        const int got = int(::recv(fd, &byte, 1, 0));
        const int seen = errno;
        ::close(fd);
        QCOMPARE(got, result);
        if (result < 0)
            QCOMPARE(seen, error);
    }

    // A proper end, as a server's program closes: the client reads what came
    // before it, then the end of the stream, and the connection stands. What
    // the client writes after the end is kept apart and answered with a
    // reset, as the system of a closed socket answers; what it wrote before
    // is not.
    void anEndFollowsWhatWasSentAndLateBytesDrawAReset()
    {
        LYFakeChatServer server(ruleNamed(QStringLiteral("bigWhole16")));
        QVERIFY(server.listen());
        const int fd = connectRaw(server.port());
        QVERIFY(fd >= 0);
        QVERIFY(server.waitForConnections(1));
        QCOMPARE(int(::send(fd, "early", 5, 0)), 5);
        QVERIFY(server.tcp().waitForBytes(5));

        server.tcp().send("abc", 0);
        server.tcp().endConnection(0, LYTest::LYServerEnd::After::Taken);
        QVERIFY(server.tcp().waitForEnded(0));
        char buffer[16];
        QCOMPARE(int(::recv(fd, buffer, sizeof buffer, 0)), 3);
        QCOMPARE(QByteArray(buffer, 3), QByteArray("abc"));
        QCOMPARE(int(::recv(fd, buffer, sizeof buffer, 0)), 0);
        QVERIFY(server.isOpen(0));
        QCOMPARE(server.tcp().receivedAfterEnd(0), QByteArray());

        QCOMPARE(int(::send(fd, "late", 4, MSG_NOSIGNAL)), 4);
        QVERIFY(server.waitForClosed(0));
        QCOMPARE(server.tcp().receivedAfterEnd(0), QByteArray("late"));
        QCOMPARE(server.tcp().received(0), QByteArray("earlylate"));
        // The reset has come: a write fails.
        QVERIFY(LYTest::waitFor([&] { return ::send(fd, "x", 1, MSG_NOSIGNAL) < 0; }, 10000));
        ::close(fd);
    }
};

LY_TEST_MAIN_CORE(TestLYFakeChatServer)
#include "tst_LYFakeChatServer.moc"
