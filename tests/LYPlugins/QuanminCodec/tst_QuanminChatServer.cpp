// The fake chat server the receiver's tests use: it takes the codec's login
// frame, and only it, as a login, whatever the reads do to it.
#include "LYFakeQuanminServer.h"
#include "LYTestMain.h"
#include "QuanminCodec.h"

#include <QTcpSocket>

using LYTest::LYFakeQuanminServer;
using Rara::QuanminCodec;

// The first test sends the codec's bytes to the fake over a real socket; the second hands the
// fake's bytes straight to the codec.
class TestQuanminChatServer : public QObject
{
    Q_OBJECT
private slots:
    // The refused rows carry a correct length header, so it is the text that gets them refused.
    // Compact JSON holds the same values as the login and is still refused: the bytes count, not
    // their meaning.
    void loginCheckedByteForByte_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("kind");
        const QByteArray text = QuanminCodec::loginText(QStringLiteral("123456"));
        QTest::newRow("the codec's login") << QuanminCodec::loginFrame(QStringLiteral("123456"))
                                           << LYFakeQuanminServer::loginKind();
        QTest::newRow("no uid found") << QuanminCodec::loginFrame(QStringLiteral("-1")) << LYFakeQuanminServer::loginKind();
        QTest::newRow("carriage returns")
            << QuanminCodec::frame(QByteArray(text).replace("\n", "\r\n")) << LYFakeQuanminServer::unexpectedKind();
        // The shortened text is framed anew, so its header matches the shorter length.
        QTest::newRow("no last line feed") << QuanminCodec::frame(text.left(text.size() - 1))
                                           << LYFakeQuanminServer::unexpectedKind();
        QTest::newRow("compact JSON")
            << QuanminCodec::frame("{\"os\":135,\"pid\":10003,\"rid\":\"123456\",\"timestamp\":78,\"ver\":147}")
            << LYFakeQuanminServer::unexpectedKind();
        QTest::newRow("rid as a number")
            << QuanminCodec::frame(QByteArray(text).replace("\"123456\"", "123456")) << LYFakeQuanminServer::unexpectedKind();
    }
    void loginCheckedByteForByte()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, kind);
        LYFakeQuanminServer server;
        QVERIFY(server.listen());
        QTcpSocket client;
        client.connectToHost(QString::fromLatin1(LYFakeQuanminServer::host()), server.port());
        QVERIFY(client.waitForConnected(5000));
        // One byte at a time: the fake frames by the length.
        for (char c : frame) {
            // Flushed one by one so the server may see a header or text in parts; TCP is still
            // free to join some of them.
            client.write(&c, 1);
            client.flush();
        }
        QVERIFY(server.waitForFrames(kind, 1, 10000));
        // All the bytes must make up one frame; a read taken for a frame would give more.
        QCOMPARE(server.frames().size(), 1);
        QCOMPARE(server.frames().at(0).header, frame.left(4));
        // Cut at the quotes, the login text has os in section 1, pid in 3, rid in 5 and the value
        // of rid in 7, for example 123456.
        if (kind == LYFakeQuanminServer::loginKind())
            QCOMPARE(server.logins().at(0).rid, QString::fromLatin1(frame.mid(4)).section(QLatin1Char('"'), 7, 7));
    }

    // What the fake pushes, the codec reads: whole frames, in order.
    void pushedFramesDecode()
    {
        QList<Rara::QuanminMessage> got;
        QuanminCodec codec([&got](QuanminCodec::Event, const Rara::QuanminMessage &m) { got.append(m); });
        // The last message has its version as the text "1" instead of the number, so the codec
        // drops it and three of the four arrive.
        codec.feed(LYFakeQuanminServer::chatMessage(1, QStringLiteral("a"), QStringLiteral("x"))
                   + LYFakeQuanminServer::giftMessage(57, QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("g"), 3)
                   + LYFakeQuanminServer::entryMessage(QStringLiteral("c"), true, QStringLiteral("p/q.jpg"))
                   + LYFakeQuanminServer::message(QJsonObject{{QStringLiteral("type"), 0}}, QStringLiteral("1")));
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0).kind(), Rara::QuanminMessage::Kind::Chat);
        QCOMPARE(got.at(1).giftType(), 57);
        QCOMPARE(got.at(2).kind(), Rara::QuanminMessage::Kind::Entry);
    }
};

LY_TEST_MAIN_CORE(TestQuanminChatServer)
#include "tst_QuanminChatServer.moc"
