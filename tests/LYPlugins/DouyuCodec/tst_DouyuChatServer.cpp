/*
 * Each test drives a client socket against a fake chat server: bytes that arrive go to the codec,
 * its events go into a list, and login answers and messages pass on to the record writer, whose
 * output is kept with its kind. Setup runs the handshake to its end, so a test body starts with
 * the login and join requests already at the server. From there the tests check what the server
 * received or what the client made of pushed bytes.
 */
#include "DouyuCodec.h"
#include "DouyuRecordWriter.h"
#include "LYDanMuRecord.h"
#include "LYFakeDouyuServer.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

using LYTest::LYFakeDouyuServer;
using Rara::DouyuCodec;
using Rara::DouyuMessage;
using Rara::DouyuRecordWriter;

// The codec and record writer over a real loopback connection to the fake
// chat server: login, join, keep-alive, pushed messages whole and in pieces,
// and the server's error message.
class TestDouyuChatServer : public QObject
{
    Q_OBJECT

    struct Client
    {
        QTcpSocket socket;
        QVector<DouyuCodec::Event> events;
        QVector<QPair<QString, int>> records;
        // Any gift id resolves here, to the name "gift <id>" and price 200, so no gift table is
        // needed.
        DouyuRecordWriter writer{[](const QString &id) {
                                     const QString entry = QStringLiteral("{\"name\": \"gift %1\", \"price\": 200}").arg(id);
                                     return LYGiftEntry::fromObject(id, QJsonDocument::fromJson(entry.toUtf8()).object());
                                 },
                                 [this](const QString &text, int kind) { records.append({text, kind}); }, QUrl()};
        DouyuCodec codec{[this](DouyuCodec::Event e, const DouyuMessage &m) {
            events.append(e);
            // The join goes out from inside the codec's callback, as soon as the login answer is
            // decoded; init waits for it at the server.
            if (e == DouyuCodec::Event::LoginAnswer)
                socket.write(DouyuCodec::joinGroupRequest(QStringLiteral("4321")));
            // The login answer is handed to the writer too but yields no record, which the record
            // counts in the tests below rely on.
            if (e == DouyuCodec::Event::LoginAnswer || e == DouyuCodec::Event::Message)
                writer.write(m);
        }};
        Client()
        {
            // A read may end in the middle of a message, so whatever has arrived is fed as it is
            // and the codec has to join the pieces.
            QObject::connect(&socket, &QTcpSocket::readyRead, [this] { codec.feed(socket.readAll()); });
        }
        QVector<int> kinds() const
        {
            QVector<int> out;
            for (const auto &r : records)
                out << r.second;
            return out;
        }
    };

private slots:
    void init()
    {
        m_appData.reset(new LYTest::LYTempAppData);
        m_server.reset(new LYFakeDouyuServer);
        QVERIFY(m_server->listen());
        m_client.reset(new Client);
        m_client->socket.connectToHost(QString::fromLatin1(LYFakeDouyuServer::host()), m_server->port());
        QVERIFY(m_client->socket.waitForConnected(5000));
        m_client->socket.write(DouyuCodec::loginRequest());
        // The wait runs the event loop, which readyRead needs in order to reach the codec.
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->events.isEmpty(), 5000);
        QCOMPARE(m_client->events.first(), DouyuCodec::Event::LoginAnswer);
        QVERIFY(m_server->waitForRequests(QStringLiteral("joingroup")));
    }
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
        m_appData.reset();
    }

    void loginAndJoinAreRecorded()
    {
        const QList<LYFakeDouyuServer::Request> all = m_server->requests();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).type(), QStringLiteral("loginreq"));
        const LYFakeDouyuServer::Request &join = all.at(1);
        QCOMPARE(join.type(), QStringLiteral("joingroup"));
        QCOMPARE(join.messageType, quint16(689));
        QCOMPARE(join.value("rid"), QStringLiteral("4321"));
        QCOMPARE(join.value("gid"), QStringLiteral("-9999"));
        QVERIFY(join.payload.endsWith('\0'));
    }

    void keepAliveAndLogoutAreRecorded()
    {
        m_client->socket.write(DouyuCodec::keepAliveRequest(LYDanMuRecord::timeNow()));
        QVERIFY(m_server->waitForRequests(QStringLiteral("keeplive")));
        // The tick is compared in seconds, with 5 to spare; a missing one would read as 0 and
        // fail.
        const qint64 tick = m_server->requests(QStringLiteral("keeplive")).first().value("tick").toLongLong();
        QVERIFY(qAbs(tick - QDateTime::currentSecsSinceEpoch()) <= 5);

        m_client->socket.write(DouyuCodec::logoutRequest());
        QVERIFY(m_server->waitForRequests(QStringLiteral("logout")));
        // The literal's closing zero is not part of the QByteArray, so this payload must come
        // without the zero byte that ends the join request.
        QCOMPARE(m_server->requests(QStringLiteral("logout")).first().payload, QByteArray("type@=logout/"));
    }

    void pushedMessages_data()
    {
        QTest::addColumn<int>("pieceSize"); // 0: one write
        QTest::newRow("one write") << 0;
        QTest::newRow("pieces of 1") << 1;
        QTest::newRow("pieces of 5") << 5;
        QTest::newRow("pieces of 97") << 97;
    }
    void pushedMessages()
    {
        QFETCH(int, pieceSize);
        // The chat text holds @ and /, which the protocol itself uses as separators, as in
        // "type@=logout/", so it must come back unescaped.
        const QByteArray bytes = LYFakeDouyuServer::chatMessage("1", "甲", "hello type @ / world")
            + LYFakeDouyuServer::giftMessage("2", "乙", "55", "3", "2")
            + LYFakeDouyuServer::entryMessage("3", "丙", "4");
        if (pieceSize == 0)
            m_server->push(bytes);
        else
            m_server->pushSplit(bytes, pieceSize, 0);
        // Three messages make four records, because the entry gives both a plain text line and a
        // join record.
        QTRY_COMPARE_WITH_TIMEOUT(m_client->records.size(), 4, 5000);
        QCOMPARE(m_client->kinds(), QVector<int>({DanMuBarrage, DanMuGift, DanMuText, DanMuJoin}));
        auto data = [this](int i) {
            return QJsonDocument::fromJson(m_client->records.at(i).first.toUtf8()).object().value("data").toObject();
        };
        QCOMPARE(data(0).value("message").toString(), QStringLiteral("hello type @ / world"));
        QCOMPARE(data(1).value("giftName").toString(), QStringLiteral("gift 55"));
        // Price 200 times a count of 3 is 600, which the record shows divided by 100, as 6.
        QCOMPARE(data(1).value("giftPrice").toString(), QStringLiteral("6"));
        QCOMPARE(m_client->records.at(2).first, QStringLiteral("丙 进入本房"));
        QCOMPARE(data(3).value("nobleSymbol").toString(), QStringLiteral("公爵"));
    }

    void errorMessageAsksForReconnect()
    {
        m_server->push(LYFakeDouyuServer::chatMessage("1", "甲", "before") + LYFakeDouyuServer::errorMessage()
                       + LYFakeDouyuServer::chatMessage("1", "甲", "after"));
        QTRY_VERIFY_WITH_TIMEOUT(m_client->codec.failed(), 5000);
        // The error sits between two chats in one push: the first is recorded, and the one after
        // it raises neither an event nor a record.
        QCOMPARE(m_client->events.last(), DouyuCodec::Event::ServerError);
        QCOMPARE(m_client->records.size(), 1);
    }

private:
    QScopedPointer<LYTest::LYTempAppData> m_appData;
    QScopedPointer<LYFakeDouyuServer> m_server;
    QScopedPointer<Client> m_client;
};

LY_TEST_MAIN_CORE(TestDouyuChatServer)
#include "tst_DouyuChatServer.moc"
