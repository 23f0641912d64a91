/*
 * Checks the Tars byte writer against fixed hex, then the reader against the writer's output, and
 * then uses both to talk to the fake server over real WebSockets. serviceRequest builds what a
 * client sends, Client sends it and collects what comes back, and replyStructure unpacks a reply
 * layer by layer. The login test follows a client's whole path: two service calls on the entry
 * listener, then a registration and a chat push on the proxy address that the launch reply handed
 * out.
 */
#include "LYFakeHuyaServer.h"
#include "LYTarsReader.h"
#include "LYTarsWriter.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QWebSocket>

using LYTest::LYFakeHuyaServer;
using LYTest::LYTarsReader;
using LYTest::LYTarsWriter;

namespace {

// A client's service request, built here field by field.
QByteArray serviceRequest(const QString &function, qint64 sid)
{
    // A nested struct sits at tag 0 and sid at tag 2, which is the tag the login test reads back
    // from the recorded request.
    LYTarsWriter req;
    req.beginStruct(0);
    req.integer(0, 0);
    req.endStruct();
    req.integer(2, sid);
    return LYFakeHuyaServer::servicePacket(3, QStringLiteral("liveui"), function, QStringLiteral("tReq"), req.data());
}

// The structure under "tRsp" of a service reply.
QVariantMap replyStructure(const QByteArray &message, QString *function = nullptr)
{
    // Unwraps from the outside in: envelope field 1 holds the packet, packet field 6 the function
    // name and field 7 a buffer, whose map leads to the encoded structure.
    const QVariantMap envelope = LYTarsReader::read(message);
    const QByteArray data = LYTarsReader::bytes(envelope, 1);
    // The first four bytes come before the packet's fields; left in, they would be read as field
    // heads.
    const QVariantMap packet = LYTarsReader::read(data.mid(4));
    if (function)
        *function = LYTarsReader::string(packet, 6);
    const QVariantMap buffer = LYTarsReader::read(LYTarsReader::bytes(packet, 7));
    // The reader returns a map as a list of [key, value] pairs. The first pair is taken whatever
    // its key, and value() yields an empty variant instead of asserting when the list is short.
    const QVariantList pair = LYTarsReader::list(buffer, 0).value(0).toList();
    return LYTarsReader::structure(LYTarsReader::read(pair.value(1).toByteArray()), 0);
}

// A WebSocket client that keeps each binary message in order of arrival, so tests can address
// replies by index.
struct Client
{
    QWebSocket socket;
    QList<QByteArray> received;
    // The lambda holds this, so the object must stay where it was built; the QWebSocket member
    // already rules out copying.
    Client() { QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &m) { received << m; }); }
    bool open(const QString &url)
    {
        // open() only starts the handshake, hence the wait for the connected state before anything
        // is sent.
        socket.open(QUrl(url));
        return LYTest::waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 30000);
    }
    // n is the total since the client was built, not the number of new messages: the second reply
    // needs waitCount(2).
    bool waitCount(int n) { return LYTest::waitFor([this, n] { return received.size() >= n; }, 30000); }
};

} // namespace

class TestLYFakeHuyaServer : public QObject
{
    Q_OBJECT
private slots:
    // In the expected bytes the head's high half is the tag and its low half the type, so 3c is
    // tag 3 with type c and needs no value byte.
    void writerBytes_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("expected");
        const auto one = [](std::function<void(LYTarsWriter &)> f) {
            LYTarsWriter w;
            f(w);
            return w.data();
        };
        QTest::newRow("zero is the zero type") << one([](LYTarsWriter &w) { w.integer(3, 0); }) << QByteArray::fromHex("3c");
        QTest::newRow("int8") << one([](LYTarsWriter &w) { w.integer(1, 3); }) << QByteArray::fromHex("1003");
        QTest::newRow("negative int8") << one([](LYTarsWriter &w) { w.integer(0, -1); }) << QByteArray::fromHex("00ff");
        // 300 is 0x012c, too large for one byte, so type 1 carries two bytes, high byte first.
        QTest::newRow("int16") << one([](LYTarsWriter &w) { w.integer(0, 300); }) << QByteArray::fromHex("01012c");
        QTest::newRow("int32") << one([](LYTarsWriter &w) { w.integer(2, 70000); }) << QByteArray::fromHex("2200011170");
        // 2147483648 is one more than an int32 can hold, so the value takes eight bytes under type
        // 3.
        QTest::newRow("int64 beyond int32")
            << one([](LYTarsWriter &w) { w.integer(2, 2147483648LL); }) << QByteArray::fromHex("230000000080000000");
        // Tags from 15 up put f in the head and the tag in the next byte: 20 gives f0 14, then the
        // value 01.
        QTest::newRow("tag 15 in its own byte") << one([](LYTarsWriter &w) { w.integer(20, 1); }) << QByteArray::fromHex("f01401");
        QTest::newRow("short string") << one([](LYTarsWriter &w) { w.string(5, QStringLiteral("ab")); }) << QByteArray::fromHex("56026162");
        // 256 is the first length that no longer fits one byte, so type 7 is used with a four-byte
        // length, 00000100.
        QTest::newRow("long string")
            << one([](LYTarsWriter &w) { w.rawString(0, QByteArray(256, 'x')); })
            << QByteArray::fromHex("0700000100") + QByteArray(256, 'x');
        // After the head 1d come an element head 00, the length as an integer field (00 02) and
        // the raw bytes 41 42.
        QTest::newRow("bytes") << one([](LYTarsWriter &w) { w.bytes(1, "AB"); }) << QByteArray::fromHex("1d00000241") + "B";
        QTest::newRow("struct") << one([](LYTarsWriter &w) { w.beginStruct(0); w.integer(0, 1); w.endStruct(); })
                                << QByteArray::fromHex("0a00010b");
        QTest::newRow("list") << one([](LYTarsWriter &w) { w.listHead(2, 1); w.string(0, QStringLiteral("a")); })
                              << QByteArray::fromHex("290001060161");
    }
    void writerBytes()
    {
        // Compared as hex so that a failing row shows readable bytes.
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, expected);
        QCOMPARE(written.toHex(), expected.toHex());
    }

    void readerReadsWhatTheWriterWrote()
    {
        LYTarsWriter w;
        w.integer(0, -5);
        // This is 2^53 + 1, which a double cannot hold, so a detour through floating point would
        // show.
        w.integer(1, 9007199254740993LL);
        w.string(2, QStringLiteral("名字"));
        w.beginStruct(3);
        // Tag 3 repeats the tag of the enclosing struct and comes before tag 1, so nested fields
        // must be kept apart from the outer ones.
        w.integer(3, 1);
        w.listHead(1, 2);
        w.string(0, QStringLiteral("x"));
        w.string(0, QStringLiteral("y"));
        w.endStruct();
        w.mapHead(4, 1);
        w.string(0, QStringLiteral("k"));
        w.bytes(1, "v");
        w.string(30, QStringLiteral("far"));
        bool ok = false;
        const QVariantMap f = LYTarsReader::read(w.data(), &ok);
        QVERIFY(ok);
        QCOMPARE(LYTarsReader::integer(f, 0), -5);
        QCOMPARE(LYTarsReader::integer(f, 1), 9007199254740993LL);
        QCOMPARE(LYTarsReader::string(f, 2), QStringLiteral("名字"));
        const QVariantMap inner = LYTarsReader::structure(f, 3);
        QCOMPARE(LYTarsReader::integer(inner, 3), 1);
        // List elements come back as raw QByteArray, unlike fields fetched with string().
        QCOMPARE(LYTarsReader::list(inner, 1), (QVariantList{QByteArray("x"), QByteArray("y")}));
        QCOMPARE(LYTarsReader::list(f, 4).value(0).toList(), (QVariantList{QByteArray("k"), QByteArray("v")}));
        QCOMPARE(LYTarsReader::string(f, 30), QStringLiteral("far"));

        // Every cut inside the last field is reported, never read past the end.
        for (int cut = 1; cut < 5; ++cut) {
            // The last field is six bytes, f6 1e 03 66 61 72. Cuts 1 to 3 take away text, and cut
            // 4 takes the length byte too.
            LYTarsReader::read(w.data().left(w.data().size() - cut), &ok);
            QVERIFY2(!ok, qPrintable(QString::number(cut)));
        }
    }

    void answersTheWholeLoginOnBothListeners()
    {
        LYFakeHuyaServer server;
        QVERIFY(server.listen());
        // Comes back as field 0 of the registration reply below.
        server.setRegisterResult(7);
        Client entry;
        QVERIFY(entry.open(server.entryUrl()));

        // 4000000000 exceeds the int32 range, so the sid has to survive as a 64-bit value.
        entry.socket.sendBinaryMessage(serviceRequest(QStringLiteral("getLivingInfo"), 4000000000LL));
        QVERIFY(entry.waitCount(1));
        QString function;
        replyStructure(entry.received.at(0), &function);
        QCOMPARE(function, QStringLiteral("getLivingInfo"));
        QCOMPARE(server.calls(QStringLiteral("getLivingInfo")).size(), 1);
        QCOMPARE(LYTarsReader::integer(server.calls(QStringLiteral("getLivingInfo")).at(0).request, 2), 4000000000LL);

        entry.socket.sendBinaryMessage(serviceRequest(QStringLiteral("doLaunch"), 1));
        QVERIFY(entry.waitCount(2));
        const QVariantMap launch = replyStructure(entry.received.at(1), &function);
        QCOMPARE(function, QStringLiteral("doLaunch"));
        QCOMPARE(LYTarsReader::string(launch, 0), QStringLiteral("fake-guid"));
        // Field 2 of the launch reply lists proxies, each with its type at tag 0 and its addresses
        // at tag 1.
        const QVariantMap proxy = LYTarsReader::list(launch, 2).value(0).toMap();
        QCOMPARE(LYTarsReader::integer(proxy, 0), 5);
        QCOMPARE(LYTarsReader::list(proxy, 1).value(0).toByteArray(), server.proxyAddress().toUtf8());

        Client second;
        QVERIFY(second.open(QStringLiteral("ws://") + server.proxyAddress()));
        LYTarsWriter user;
        user.integer(4, 12);
        // The registration goes out as an envelope of type 1 and is answered by one of type 2,
        // whose field 1 is itself encoded and needs a second read.
        second.socket.sendBinaryMessage(LYFakeHuyaServer::envelope(1, user.data()));
        QVERIFY(second.waitCount(1));
        const QVariantMap reg = LYTarsReader::read(second.received.at(0));
        QCOMPARE(LYTarsReader::integer(reg, 0), 2);
        QCOMPARE(LYTarsReader::integer(LYTarsReader::read(LYTarsReader::bytes(reg, 1)), 0), 7);
        QCOMPARE(server.commandsOfType(1).size(), 1);
        QCOMPARE(server.commandsOfType(1).at(0).listener, LYFakeHuyaServer::Proxy);
        QCOMPARE(LYTarsReader::integer(server.commandsOfType(1).at(0).request, 4), 12);

        server.pushChat(42, QStringLiteral("nick"), QStringLiteral("hi \"there\""));
        QVERIFY(second.waitCount(2));
        // The push is nested twice: envelope field 1 holds the push, and its field 2 holds the
        // notice with the text and the sender's structure.
        const QVariantMap push = LYTarsReader::read(LYTarsReader::bytes(LYTarsReader::read(second.received.at(1)), 1));
        QCOMPARE(LYTarsReader::integer(push, 1), 1400);
        const QVariantMap notice = LYTarsReader::read(LYTarsReader::bytes(push, 2));
        QCOMPARE(LYTarsReader::string(notice, 3), QStringLiteral("hi \"there\""));
        QCOMPARE(LYTarsReader::string(LYTarsReader::structure(notice, 0), 2), QStringLiteral("nick"));
        QCOMPARE(entry.received.size(), 2); // pushes go to the proxy's clients only
    }

    void silentRecordsAndRefuseCloses()
    {
        LYFakeHuyaServer server;
        QVERIFY(server.listen());
        server.setSilent(true);
        Client entry;
        QVERIFY(entry.open(server.entryUrl()));
        entry.socket.sendBinaryMessage(serviceRequest(QStringLiteral("getLivingInfo"), 1));
        QVERIFY(LYTest::waitFor([&] { return server.commands().size() == 1; }, 30000));
        // A missing reply cannot be waited for. Once the request is recorded, this keeps the event
        // loop running for 200 ms so that a reply would have time to arrive.
        QTest::qWait(200);
        QVERIFY(entry.received.isEmpty());
        QCOMPARE(server.commands().at(0).raw, serviceRequest(QStringLiteral("getLivingInfo"), 1));

        server.setRefuse(LYFakeHuyaServer::Proxy, true);
        QWebSocket refused;
        bool closed = false;
        // The signal is watched, not the state, because a socket that has not connected yet
        // already counts as unconnected.
        connect(&refused, &QWebSocket::disconnected, this, [&] { closed = true; });
        refused.open(QUrl(QStringLiteral("ws://") + server.proxyAddress()));
        QVERIFY(LYTest::waitFor([&] { return closed; }, 30000));
        // The refused attempt still counts as a connection, but leaves no open client.
        QCOMPARE(server.connections(LYFakeHuyaServer::Proxy), 1);
        QCOMPARE(server.openClients(LYFakeHuyaServer::Proxy), 0);
    }

    void noProxyOfTypeFive()
    {
        // Needs no listening server. The only proxy given has type 3, and it must come first in
        // the reply, with no type 5 put ahead of it.
        const QByteArray reply = LYFakeHuyaServer::launchReply(QString(), {{3, {QStringLiteral("a:1")}}});
        const QVariantMap launch = replyStructure(reply);
        QCOMPARE(LYTarsReader::integer(LYTarsReader::list(launch, 2).value(0).toMap(), 0), 3);
    }
};

LY_TEST_MAIN_CORE(TestLYFakeHuyaServer)
#include "tst_LYFakeHuyaServer.moc"
