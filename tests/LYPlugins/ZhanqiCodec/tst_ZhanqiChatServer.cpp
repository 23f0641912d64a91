// The codec and record writer over a real loopback connection, against the
// fake chat server the receiver's tests will use.
#include "LYFakeZhanqiServer.h"
#include "LYTestMain.h"
#include "ZhanqiCodec.h"
#include "ZhanqiRecordWriter.h"
#include "ZhanqiServerChoice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

using LYTest::LYFakeZhanqiServer;
using Rara::ZhanqiCodec;
using Rara::ZhanqiMessage;
using Rara::ZhanqiRecordWriter;

namespace {

// Holds one client end: bytes from the socket go into the codec, whose callback logs the event,
// sends the answers and hands the message to the writer, which fills lines. The callbacks capture
// this, so the object must stay where it was built. Members are built in declaration order, which
// puts socket, login and writer in place before the codec whose callback uses them.
struct Client
{
    QTcpSocket socket;
    QList<ZhanqiCodec::Event> events;
    QStringList lines; // "<kind>|<name or line>"
    ZhanqiCodec::Login login;
    ZhanqiRecordWriter writer;
    ZhanqiCodec codec;

    Client()
        : writer(
            QStringLiteral("123456"),
            [](const QString &id) {
                // Gift "7" has a price here and other ids fall back to the default entry, whose
                // price is "0". Two of gift 7 therefore show as 2 × 15 / 10 = 3, and one of gift 8
                // as 0.
                const QString entry = id == QLatin1String("7") ? QStringLiteral("{\"price\": 15}")
                                                               : ZhanqiRecordWriter::defaultGiftEntry(id);
                return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(entry.toUtf8()).object());
            },
            [this](const QString &text, int kind) {
                // Notices arrive as plain text and records as JSON. Plain text does not parse, so
                // data is empty and the whole text is kept; for a record just the name is taken.
                const QJsonObject data = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("data")).toObject();
                QString what = data.isEmpty() ? text : data.value(QStringLiteral("name")).toString();
                if (kind == 9)
                    what += QLatin1Char('/') + data.value(QStringLiteral("giftPrice")).toString();
                lines << QString::number(kind) + QLatin1Char('|') + what;
            })
        , codec([this](ZhanqiCodec::Event event, const ZhanqiMessage &message) {
            // Logged before the answers and the writer run, so events follows the order in which
            // the codec reported them.
            events << event;
            // The receiver's rule: answers go out at once, from the read.
            for (const QByteArray &frame : ZhanqiCodec::answerTo(event, login))
                socket.write(frame);
            writer.write(message);
        })
    {
        login.roomId = QStringLiteral("123456");
        login.nickname = QStringLiteral("房主");
        login.gid = 3;
        login.sid = QStringLiteral("session-id");
        login.timestamp = 1700000000;
        // A read may hold part of a frame or several frames. The bytes are passed on as they come,
        // and the codec keeps an unfinished tail until the next read.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { codec.feed(socket.readAll()); });
    }
};

} // namespace

class TestZhanqiChatServer : public QObject
{
    Q_OBJECT
private slots:
    // Just the first request is written by hand. The server's reply raises ServerReady, and the
    // callback in Client then sends getdefaultuc and loginreq, so waiting for loginreq, the last
    // of the three, means the earlier two can be checked as well.
    void logInAndKeepAlive()
    {
        LYFakeZhanqiServer server;
        QVERIFY(server.listen());
        // How the receiver will reach it: through a server list.
        const Rara::LYChatServerAddress choice =
            Rara::ZhanqiServerChoice::fromServers(LYFakeZhanqiServer::serversValue(QStringLiteral("127.0.0.1"), server.port()));
        QVERIFY2(choice.isValid(), qPrintable(choice.error()));

        Client client;
        client.socket.connectToHost(choice.host(), choice.port());
        QVERIFY(client.socket.waitForConnected(5000));
        client.socket.write(ZhanqiCodec::serverCheckRequest());

        QVERIFY(server.waitForRequests(QStringLiteral("loginreq")));
        const QList<LYFakeZhanqiServer::Request> sent = server.requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(0).cmdid(), QStringLiteral("svrisokreq"));
        // 1000 belongs to the server check alone; getdefaultuc and loginreq go out under 10000.
        QCOMPARE(sent.at(0).command, quint16(1000));
        QCOMPARE(sent.at(1).cmdid(), QStringLiteral("getdefaultuc"));
        QCOMPARE(sent.at(1).json.value(QStringLiteral("roomid")).toString(), QStringLiteral("123456"));
        QCOMPARE(sent.at(2).command, quint16(10000));
        QCOMPARE(sent.at(2).length, quint32(sent.at(2).payload.size()));
        QCOMPARE(sent.at(2).json.value(QStringLiteral("nickname")).toString(), QStringLiteral("房主"));
        // The room id is a number in loginreq but a string in getdefaultuc above, although both
        // come from the same login.roomId.
        QCOMPARE(sent.at(2).json.value(QStringLiteral("roomid")).toInt(), 123456);
        QCOMPARE(sent.at(2).json.value(QStringLiteral("gid")).toInt(), 3);
        QCOMPARE(sent.at(2).json.value(QStringLiteral("ssid")).toString(), QStringLiteral("session-id"));
        QTRY_COMPARE_WITH_TIMEOUT(client.events,
                                  (QList<ZhanqiCodec::Event>{ZhanqiCodec::Event::ServerReady, ZhanqiCodec::Event::Message}),
                                  5000);

        // A "useronline" three times: three keep-alives at once.
        server.push(LYFakeZhanqiServer::userOnline() + LYFakeZhanqiServer::userOnline());
        server.push(LYFakeZhanqiServer::userOnline());
        QVERIFY(server.waitForKeepAlives(3));
        // Sent directly, without a "useronline" before it, so the fourth keep-alive shows that the
        // frame also works unprompted.
        client.socket.write(ZhanqiCodec::keepAlive());
        QVERIFY(server.waitForKeepAlives(4));
        const QList<LYFakeZhanqiServer::Request> all = server.requests();
        // A keep-alive is a bare header: length 0, then command 0x2759 (10073) with its low byte
        // first.
        QCOMPARE(all.last().header, QByteArray("\xBB\xCC\x00\x00\x00\x00\x00\x00\x00\x00\x59\x27", 12));
        // Login replies and "useronline" reach the writer too, yet leave neither a line nor a
        // record.
        QVERIFY(client.lines.isEmpty());
    }

    // Nine messages go out and nine lines come back, but not one for one: the gift for room 999 is
    // dropped, while the car entry gives a notice of kind 1 and a record of kind 10.
    void pushedMessagesBecomeRecords()
    {
        LYFakeZhanqiServer server;
        QVERIFY(server.listen());
        Client client;
        client.socket.connectToHost(QString::fromLatin1(LYFakeZhanqiServer::host()), server.port());
        QVERIFY(client.socket.waitForConnected(5000));
        // The client can see its connection as made before the server has accepted it, so the
        // server's side is awaited before the first push.
        QVERIFY(server.waitForConnections(1));

        // Whole.
        server.push(LYFakeZhanqiServer::chatMessage(1, QStringLiteral("观众甲"), QStringLiteral("你好")));
        // Several in one write.
        server.push(LYFakeZhanqiServer::chatMessage(2, QStringLiteral("主播"), QStringLiteral("欢迎"), 30, 0, QString())
                    + LYFakeZhanqiServer::chatMessage(3, QStringLiteral("房管"), QStringLiteral("注意"), 20, 1)
                    + LYFakeZhanqiServer::giftMessage(123456, 4, QStringLiteral("送礼人"), 7, QStringLiteral("鲜花"), 2)
                    + LYFakeZhanqiServer::giftMessage(999, 5, QStringLiteral("别的房间"), 7, QStringLiteral("鲜花"), 2)
                    + LYFakeZhanqiServer::fansLevelNotice(QStringLiteral("铁粉"))
                    + LYFakeZhanqiServer::carShow(QStringLiteral("阿强"), QStringLiteral("开着跑车来了")));
        // Cut into writes of five bytes.
        server.pushSplit(LYFakeZhanqiServer::chatMessage(6, QStringLiteral("观众乙"), QStringLiteral("分段"))
                             + LYFakeZhanqiServer::giftMessage(123456, 7, QStringLiteral("乙"), 8, QStringLiteral("糖"), 1),
                         5, 1);

        // The order must match the pushes. "10|" has nothing after the bar because the car record
        // leaves its name empty; the name appears in the notice before it.
        const QStringList expected{
            QStringLiteral("4|观众甲"),         QStringLiteral("2|【主播】主播"), QStringLiteral("5|【房管】房管"),
            QStringLiteral("9|送礼人/3"),       QStringLiteral("1|铁粉 进入本房"), QStringLiteral("1|阿强 开着跑车来了"),
            QStringLiteral("10|"),              QStringLiteral("4|观众乙"),       QStringLiteral("9|乙/0"),
        };
        QTRY_COMPARE_WITH_TIMEOUT(client.lines, expected, 10000);
        // Zero shows that the five-byte pieces were joined into whole frames with no bytes left
        // over.
        QCOMPARE(client.codec.buffered(), 0);

        server.closeConnection();
        QTRY_COMPARE_WITH_TIMEOUT(client.socket.state(), QAbstractSocket::UnconnectedState, 5000);
    }
};

LY_TEST_MAIN_CORE(TestZhanqiChatServer)
#include "tst_ZhanqiChatServer.moc"
