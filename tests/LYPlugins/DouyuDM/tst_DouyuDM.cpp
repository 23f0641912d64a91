#include "DouyuDM.h"
#include "LYCallWatch.h"
#include "LYDanMuRecord.h"
#include "LYDouyuFlood.h"
#include "LYDouyuRoom.h"
#include "LYEndingSession.h"
#include "LYFakeDouyuServer.h"
#include "LYFakeHttpServer.h"
#include "LYFakeTcpServer.h"
#include "LYRefusedPort.h"
#include "LYTcpSocket.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakeDouyuServer;
using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using Rara::DouyuDM;

namespace {

const QString kSite = LYTest::LYDouyuRoom::site();
const QString kRoomApi = QStringLiteral("/api/RoomApi/room/");
const QString kGiftApi = QStringLiteral("/api/v1/platform_gift/info");

QJsonObject recordData(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object().value(QStringLiteral("data")).toObject();
}

QStringList startLines()
{
    return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(), LYDanMuStatusText::connected()};
}

QStringList stopLines()
{
    return {LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
}

} // namespace

// The receiver against the fake chat server, with the room API and the gift
// list served by a fake HTTP server.
class TestDouyuDM : public QObject
{
    Q_OBJECT

    // Goes after the room, whose fake's thread writes it.
    std::unique_ptr<LYTest::LYDouyuFlood> m_flood;
    LYTest::LYDouyuRoom m_room;
    std::unique_ptr<DouyuDM> m_dm;
    QVector<QPair<QString, int>> m_lines;

    DouyuDM *makeReceiver()
    {
        m_dm.reset(new DouyuDM);
        connect(m_dm.get(), &DouyuDM::receiveMsg, this,
                [this](QString text, int kind) { m_lines.append({text, kind}); });
        return m_dm.get();
    }

    QStringList statusLines() const
    {
        QStringList out;
        for (const auto &l : m_lines)
            if (l.second == DanMuStatus)
                out << l.first;
        return out;
    }

    QVector<QPair<QString, int>> records() const
    {
        QVector<QPair<QString, int>> out;
        for (const auto &l : m_lines)
            if (l.second != DanMuStatus)
                out << l;
        return out;
    }

    int roomApiRequests() const
    {
        int n = 0;
        for (const auto &r : m_room.http->requests())
            n += r.path.startsWith(kRoomApi);
        return n;
    }

    // Started on a numbered room and joined.
    void startJoined(const QString &room = kSite + QStringLiteral("/4321"))
    {
        makeReceiver()->startDanMu(room);
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup")));
        QTRY_COMPARE(statusLines(), startLines());
    }

private slots:
    void init()
    {
        m_lines.clear();
        QVERIFY(m_room.open());
        m_room.http->setAnswer(kRoomApi + QStringLiteral("somename"),
                               LYHttpAnswer::make(200, R"({"error":0,"data":{"room_id":"4321","room_name":"x"}})",
                                                  "application/json"));
        m_room.http->setAnswer(kRoomApi + QStringLiteral("a b?c"),
                               LYHttpAnswer::make(200, R"({"error":0,"data":{"room_id":"77"}})", "application/json"));
        m_room.http->setAnswer(kRoomApi + QStringLiteral("nobody"),
                               LYHttpAnswer::make(200, R"({"error":101,"data":"no room"})", "application/json"));
        m_room.http->setAnswer(kGiftApi, LYHttpAnswer::make(200, R"({"code":0,"data":{"55":{"name":"火箭","price":200,)"
                                                                 R"("iconUrl":"https://icon.test/55.png"}}})",
                                                            "application/json"));
    }

    void cleanup()
    {
        if (m_flood)
            m_flood->stop();
        m_dm.reset();
        m_room.close();
        m_flood.reset();
    }

    void roomAddress_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("roomUrl");
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<QString>("requestedPath"); // empty: no request
        QTest::newRow("number") << kSite + "/4321" << kSite + "/4321" << "4321" << "";
        QTest::newRow("bare number") << "98765" << "98765" << "98765" << "";
        QTest::newRow("name") << kSite + "/somename" << kSite + "/4321" << "4321" << kRoomApi + "somename";
        QTest::newRow("digits and letters") << kSite + "/12ab" << kSite + "/" << "" << kRoomApi + "12ab";
        QTest::newRow("unknown name") << kSite + "/nobody" << kSite + "/" << "" << kRoomApi + "nobody";
        QTest::newRow("name to encode") << kSite + "/a b?c" << kSite + "/77" << "77" << kRoomApi + "a b?c";
        QTest::newRow("trailing slash") << kSite + "/" << kSite + "/" << "" << kRoomApi;
    }
    void roomAddress()
    {
        QFETCH(QString, room);
        QFETCH(QString, roomUrl);
        QFETCH(QString, roomId);
        QFETCH(QString, requestedPath);
        DouyuDM *dm = makeReceiver();
        m_room.http->clearRequests();
        QCOMPARE(dm->getRoomUrl(room), roomUrl);
        QCOMPARE(dm->getRoomID(room), roomId);
        const QList<LYTest::LYHttpRequest> requests = m_room.http->requests();
        if (requestedPath.isEmpty()) {
            QCOMPARE(requests.size(), 0);
        } else {
            QCOMPARE(requests.size(), 2);
            for (const auto &r : requests) {
                QCOMPARE(r.method, QByteArray("GET"));
                QCOMPARE(r.path, requestedPath);
                QVERIFY(r.query.isEmpty());
                QVERIFY(r.header("Cookie").isEmpty());
            }
        }
    }

    void roomLookUpWithoutApiAddressAsksNobody()
    {
        m_room.appData->writeServices({{QStringLiteral("douyu.api"), QString()},
                                       {QStringLiteral("douyu.web"), kSite},
                                       {QStringLiteral("giftlist.api"), QString()}});
        DouyuDM *dm = makeReceiver();
        QCOMPARE(dm->getRoomUrl(kSite + "/somename"), kSite + "/");
        QCOMPARE(dm->getRoomID(kSite + "/somename"), QString());
        QCOMPARE(m_room.http->requestCount(), 0);
    }

    void startLogsInThenJoinsAfterTheFirstAnswer()
    {
        m_room.chat->setAnswerLogin(false);
        makeReceiver()->startDanMu(kSite + QStringLiteral("/somename"));
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("loginreq")));
        QCOMPARE(roomApiRequests(), 1);
        QTRY_COMPARE(statusLines(), startLines());
        QCOMPARE(m_room.chat->requests().size(), 1); // no join before the server answered

        m_room.chat->push(LYFakeDouyuServer::loginAnswer());
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup")));
        const QList<LYFakeDouyuServer::Request> sent = m_room.chat->requests();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).type(), QStringLiteral("loginreq"));
        QCOMPARE(sent.at(0).messageType, quint16(689));
        QCOMPARE(sent.at(1).value("rid"), QStringLiteral("4321"));
        QCOMPARE(sent.at(1).value("gid"), QStringLiteral("-9999"));
        QCOMPARE(roomApiRequests(), 1); // the id came with the normalised address
    }

    // Not by the constructor, which runs on the host's thread: beside the
    // first connect, which never waits for it.
    void giftTableIsFetchedBesideTheFirstConnect()
    {
        // The service stalls for longer than any wait of the test.
        m_room.http->setAnswer(kGiftApi, LYHttpAnswer::stall());
        m_room.writeServices(m_room.chatAddress(), {{QStringLiteral("http.totalTimeoutMs"), 600000}});
        makeReceiver();
        QCOMPARE(m_room.http->requestCount(), 0);
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] { m_dm->startDanMu(kSite + QStringLiteral("/4321")); },
                                                           [&] { m_room.http->closeConnections(); }),
                 "the start waited for the gift list");
        QTRY_COMPARE(m_room.http->requestCount(), 1);
        const LYTest::LYHttpRequest r = m_room.http->lastRequest();
        QCOMPARE(r.path, kGiftApi);
        QCOMPARE(r.queryItems().queryItemValue("platform"), QStringLiteral("douyu"));
        // The chat joins while the service holds the table back.
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup")));
        QTRY_COMPARE(statusLines(), startLines());

        m_room.http->setAnswer(kGiftApi, LYHttpAnswer::make(200, R"({"code":0,"data":{"55":{"name":"火箭"}}})",
                                                            "application/json"));
        m_room.http->closeConnections(); // the stalled fetch fails; nothing is held
        // Once per receiver, not per connect: while none is held, only a
        // gift's look-up asks again, once a retry interval.
        m_dm->startDanMu(kSite + QStringLiteral("/4321"));
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup"), 2));
        QCOMPARE(m_room.http->requestCount(), 1);
    }

    void messagesBecomeRecords_data()
    {
        QTest::addColumn<int>("pieceSize"); // 0: one write
        QTest::newRow("one write") << 0;
        QTest::newRow("pieces of 7") << 7;
        QTest::newRow("pieces of 1") << 1;
    }
    void messagesBecomeRecords()
    {
        QFETCH(int, pieceSize);
        startJoined();
        QVERIFY(m_room.appData->waitForGiftTable(QStringLiteral("douyuGiftJson.json")));
        const QByteArray bytes = LYFakeDouyuServer::chatMessage("1", "甲", "the type@=dgb/ word")
            + LYFakeDouyuServer::giftMessage("2", "乙", "55", "3", "4")
            + LYFakeDouyuServer::entryMessage("3", "丙", "4")
            + LYFakeDouyuServer::frame({{"type", "newblackres"}, {"uid", "9"}});
        if (pieceSize == 0)
            m_room.chat->push(bytes);
        else
            m_room.chat->pushSplit(bytes, pieceSize, 0);
        QTRY_COMPARE(records().size(), 4);

        const auto got = records();
        QCOMPARE(got.at(0).second, int(DanMuBarrage));
        QCOMPARE(recordData(got.at(0).first).value("message").toString(), QStringLiteral("the type@=dgb/ word"));
        QCOMPARE(recordData(got.at(0).first).value("name").toString(), QStringLiteral("甲"));
        QCOMPARE(got.at(1).second, int(DanMuGift));
        const QJsonObject gift = recordData(got.at(1).first);
        QCOMPARE(gift.value("giftName").toString(), QStringLiteral("火箭"));
        QCOMPARE(gift.value("giftPrice").toString(), QStringLiteral("6"));
        QCOMPARE(gift.value("giftCombo").toString(), QStringLiteral("4"));
        QCOMPARE(got.at(2).second, int(DanMuText));
        QCOMPARE(got.at(2).first, QStringLiteral("丙 进入本房"));
        QCOMPARE(got.at(3).second, int(DanMuJoin));
        QCOMPARE(recordData(got.at(3).first).value("nobleSymbol").toString(), QStringLiteral("公爵"));
        QCOMPARE(statusLines(), startLines()); // nothing restarted
    }

    void keepAliveGoesOutWhileConnected()
    {
        makeReceiver()->setKeepAlivePeriod(20);
        m_dm->startDanMu(kSite + QStringLiteral("/4321"));
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("keeplive"), 3));
        const LYFakeDouyuServer::Request k = m_room.chat->requests(QStringLiteral("keeplive")).first();
        QCOMPARE(k.messageType, quint16(689));
        QVERIFY(k.payload.endsWith('\0'));
        QVERIFY(qAbs(k.value("tick").toLongLong() - QDateTime::currentSecsSinceEpoch()) <= 5);
        QCOMPARE(m_room.chat->connectionCount(), 1);
    }

    // Without a connection the keep-alive sends nothing; were it sent, its
    // failure would restart the chat.
    void failedConnectSendsNoKeepAliveAndStopStillLeaves()
    {
        const LYTest::LYRefusedPort refused;
        m_room.writeServices(QStringLiteral("tcp://127.0.0.1:%1").arg(refused.port()));
        makeReceiver()->setKeepAlivePeriod(10);
        m_dm->startDanMu(kSite + QStringLiteral("/4321"));
        const QStringList failed = {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(),
                                    LYDanMuStatusText::connectFailed()};
        QTRY_COMPARE(statusLines(), failed);
        QTest::qWait(300); // thirty periods
        QCOMPARE(statusLines(), failed);
        QVERIFY(!m_dm->isKeepAliveActive());

        m_dm->stopDanMu();
        QCOMPARE(statusLines(), failed + stopLines());
        QVERIFY(!m_dm->isKeepAliveActive());
    }

    void withoutChatAddressTheConnectFails()
    {
        m_room.writeServices(QString());
        makeReceiver()->startDanMu(kSite + QStringLiteral("/4321"));
        QTRY_COMPARE(statusLines().value(2), LYDanMuStatusText::connectFailed());
    }

    void serverErrorRestarts_data()
    {
        QTest::addColumn<bool>("beforeLoginAnswer");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("alone") << false << LYFakeDouyuServer::errorMessage();
        QTest::newRow("after a chat in one write")
            << false << LYFakeDouyuServer::chatMessage("1", "甲", "hi") + LYFakeDouyuServer::errorMessage();
        QTest::newRow("before the login answer") << true << LYFakeDouyuServer::errorMessage();
    }
    void serverErrorRestarts()
    {
        QFETCH(bool, beforeLoginAnswer);
        QFETCH(QByteArray, bytes);
        if (beforeLoginAnswer) {
            m_room.chat->setAnswerLogin(false);
            makeReceiver()->startDanMu(kSite + QStringLiteral("/somename"));
            QVERIFY(m_room.chat->waitForRequests(QStringLiteral("loginreq")));
            QTRY_COMPARE(statusLines(), startLines());
            m_room.chat->setAnswerLogin(true);
        } else {
            startJoined(kSite + QStringLiteral("/somename"));
        }
        m_room.chat->push(bytes);

        QVERIFY(m_room.chat->waitForConnections(2));
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup"), beforeLoginAnswer ? 1 : 2));
        QTRY_COMPARE(statusLines(), startLines() + stopLines() + startLines());
        const QList<LYFakeDouyuServer::Request> joins = m_room.chat->requests(QStringLiteral("joingroup"));
        QCOMPARE(joins.last().connection, 1);
        QCOMPARE(joins.last().value("rid"), QStringLiteral("4321"));
        QCOMPARE(m_room.chat->requests(QStringLiteral("logout")).size(), 1);
        QCOMPARE(roomApiRequests(), 1); // restarted on the normalised address
        QTRY_VERIFY(m_dm->isKeepAliveActive());
    }

    // Noticed at once, not at the next keep-alive an hour away.
    void peerCloseRestarts()
    {
        startJoined();
        m_dm->setKeepAlivePeriod(3600 * 1000);
        m_dm->setRestartDelays(10, 10);
        m_room.chat->closeConnection(0);
        QVERIFY(m_room.chat->waitForConnections(2));
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup"), 2));
        QTRY_COMPARE(statusLines(), startLines() + stopLines() + startLines());
        m_room.chat->push(LYFakeDouyuServer::chatMessage("1", "甲", "again"));
        QTRY_COMPARE(records().size(), 1);
        QCOMPARE(m_room.chat->connectionCount(), 2);
    }

    // A server that answers every login with an error: restarts wait 1, 2, 4,
    // ... times the first delay, so connections and status lines stay few.
    void restartsBackOffFromARefusingServer()
    {
        LYTest::LYFakeTcpServer refusing;
        QMutex mutex;
        QElapsedTimer clock;
        clock.start();
        QVector<qint64> logins; // when each login arrived
        refusing.setHandler([&](int, const QByteArray &chunk) {
            if (!chunk.contains("loginreq"))
                return QByteArray();
            QMutexLocker lock(&mutex);
            logins.append(clock.elapsed());
            return LYFakeDouyuServer::errorMessage();
        });
        QVERIFY(refusing.listen());
        m_room.writeServices(QStringLiteral("tcp://127.0.0.1:%1").arg(refusing.port()));
        const int first = 100;
        const int most = 800;
        makeReceiver()->setRestartDelays(first, most);
        m_dm->startDanMu(kSite + QStringLiteral("/4321"));
        QVERIFY(refusing.waitForConnections(7, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(statusLines().count(LYDanMuStatusText::connected()), 7, 10000);
        m_dm->stopDanMu();
        QVERIFY(!m_dm->isRestartPending());

        QVector<qint64> got;
        {
            QMutexLocker lock(&mutex);
            got = logins;
        }
        QVERIFY(got.size() >= 6);
        const QVector<int> delays = {first, 2 * first, 4 * first, 8 * first, most};
        for (int i = 0; i < delays.size(); ++i) {
            const qint64 gap = got.at(i + 1) - got.at(i);
            QVERIFY2(gap >= delays.at(i), qPrintable(QStringLiteral("login %1 after %2 ms").arg(i + 2).arg(gap)));
        }
        // Five lines per connection at most, and the stop's two.
        const int connections = refusing.connectionCount();
        QCOMPARE(statusLines().count(LYDanMuStatusText::prepareDanMu()), connections);
        QCOMPARE(statusLines().count(LYDanMuStatusText::connected()), connections);
        QVERIFY(statusLines().size() <= 5 * connections + 2);
        // The stop cancelled whatever restart was due.
        QTest::qWait(2 * most);
        QCOMPARE(refusing.connectionCount(), connections);
    }

    // The host's thread never waits for a look-up: it stalls while the host
    // starts, stops and starts again, and only the last start connects.
    void startStopStartDuringASlowLookUp()
    {
        // The look-up stalls for longer than any wait of the test: each call
        // returns while it stalls.
        m_room.http->setAnswer(kRoomApi + QStringLiteral("slow"), LYHttpAnswer::stall());
        m_room.writeServices(m_room.chatAddress(), {{QStringLiteral("http.totalTimeoutMs"), 600000}});
        makeReceiver();
        const auto returnsWhileItStalls = [&](const std::function<void()> &call) {
            return LYTest::LYCallWatch::returnsWhileItGoesOn(call, [&] { m_room.http->closeConnections(); });
        };
        QVERIFY2(returnsWhileItStalls([&] { m_dm->startDanMu(kSite + QStringLiteral("/slow")); }),
                 "the start waited for the look-up");
        QTRY_VERIFY(roomApiRequests() == 1); // stalled in the look-up now
        QVERIFY2(returnsWhileItStalls([&] { m_dm->stopDanMu(); }), "the stop waited for the look-up");
        QVERIFY2(returnsWhileItStalls([&] { m_dm->startDanMu(kSite + QStringLiteral("/4321")); }),
                 "the second start waited for the look-up");
        const QStringList before = {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer()};
        QCOMPARE(statusLines(), before + stopLines() + before);

        m_room.http->closeConnections(); // the stalled look-up ends
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("joingroup")));
        QCOMPARE(m_room.chat->requests(QStringLiteral("joingroup")).first().value("rid"), QStringLiteral("4321"));
        m_room.chat->push(LYFakeDouyuServer::chatMessage("1", "甲", "hi"));
        QTRY_COMPARE(records().size(), 1);
        QCOMPARE(statusLines(), before + stopLines() + startLines());
        QCOMPARE(m_room.chat->connectionCount(), 1);
        QCOMPARE(roomApiRequests(), 1);
    }

    void stopLeavesAndReportsNothingMore()
    {
        startJoined();
        for (int i = 0; i < 50; ++i)
            m_room.chat->push(LYFakeDouyuServer::chatMessage(QString::number(i), "甲", "hi"));
        QTRY_VERIFY(!records().isEmpty());
        m_dm->stopDanMu();
        QCOMPARE(statusLines(), startLines() + stopLines());
        QCOMPARE(m_lines.last().first, LYDanMuStatusText::left());
        QVERIFY(m_room.chat->waitForRequests(QStringLiteral("logout")));
        QCOMPARE(m_room.chat->requests(QStringLiteral("logout")).first().payload, QByteArray("type@=logout/"));
        QVERIFY(m_room.chat->tcp().waitForClosed(0));
        QVERIFY(!m_dm->isKeepAliveActive());

        const int count = m_lines.size();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_lines.size(), count);
    }

    // A stop in the middle of a flood: what went out before the stop's
    // lines is the flood's beginning, in order, and nothing follows them.
    void aStopDuringAFloodLetsNothingOutAfterItsLines()
    {
        using Ending = LYTest::LYEndingSession;
        startJoined();
        m_lines.clear();
        m_room.chat->push(Ending::chats(Ending::kFlood, [](int, const QString &message) {
            return LYFakeDouyuServer::chatMessage("1", "甲", message);
        }));
        const QString wrong = Ending::stopDuringAFlood(*m_dm, m_lines);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A flood that goes on, at 50,000 chats a second, into the room joined.
    LYTest::LYEndingSession::FloodRig floodRig(int keepAliveMs = DouyuDM::kKeepAliveMs)
    {
        using Flood = LYTest::LYDouyuFlood;
        LYTest::LYEndingSession::FloodRig rig;
        rig.make = [keepAliveMs] {
            auto *dm = new DouyuDM;
            dm->setKeepAlivePeriod(keepAliveMs);
            return dm;
        };
        rig.room = kSite + QStringLiteral("/4321");
        rig.otherRoom = kSite + QStringLiteral("/5678");
        rig.join = [this](Rara::LYDanMuReceiver &dm, const QString &room) {
            const int joins = m_room.chat->requests(QStringLiteral("joingroup")).size();
            dm.startDanMu(room);
            return m_room.chat->waitForRequests(QStringLiteral("joingroup"), joins + 1)
                   && LYTest::waitFor([&] { return dm.queuedRecords() == 0; });
        };
        rig.startFlood = [this] {
            m_flood.reset(new Flood);
            m_flood->start(*m_room.chat, LYTest::LYEndingSession::kFloodRate * 120,
                           LYTest::LYEndingSession::kFloodRate);
        };
        rig.stopFlood = [this] {
            if (m_flood)
                m_flood->stop();
        };
        rig.chatText = &Flood::chatText;
        rig.oneRead = Rara::LYTcpSocket::kReceiveBufferSize / Flood::chatTemplate().size() + 1;
        rig.keepAlives = [this] { return m_room.chat->requests(QStringLiteral("keeplive")).size(); };
        rig.keepAliveMs = keepAliveMs;
        rig.connections = [this] { return m_room.chat->connectionCount(); };
        LYTest::LYEndingSession::closesAsATcpServer(rig, [this] { return m_flood.get(); });
        return rig;
    }

    // A stop, a start in another room or a delete in the middle of a flood
    // that goes on, with a host slower than the flood: the call returns
    // while the flood goes on, letting out no more than may wait for the
    // host: what had been read before it, in order, then its lines, and
    // nothing more.
    void aCallUnderAFloodThatGoesOnReturns_data() { LYTest::LYEndingSession::addCallsUnderAFlood(); }
    void aCallUnderAFloodThatGoesOnReturns()
    {
        QFETCH(LYTest::LYEndingSession::Call, call);
        const QString wrong = LYTest::LYEndingSession::callUnderAFlood(floodRig(), call);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A host that falls far behind a flood: the reading waits for it, so
    // what waits stays within the bound; no keep-alive goes out while the
    // flood fills this side's system, one does once the flood has stopped and
    // the reading has taken it down, and the connection stays, every chat
    // reaching the host in order.
    void whileTheHostLagsTheReadingWaitsAndTheKeepAliveGoesOut()
    {
        const QString wrong = LYTest::LYEndingSession::hostLagsBehindAFlood(floodRig(50));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The server closes its connection properly, or sends slowly, while the
    // reading waits for a host that lags and keep-alives fall due (the rows:
    // LYEndingSession::Server). A close loses nothing: every chat it sent
    // before reaches the host, in order, then the restart's stop lines, and
    // no keep-alive reaches the server after it. A slow server gets the
    // keep-alive at its period, and so does a server that floods
    // a host that keeps up (one due every second).
    void whileTheReadingWaitsForTheHost_data() { LYTest::LYEndingSession::addServersWhileTheReadingWaits("keep-alive"); }
    void whileTheReadingWaitsForTheHost()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::Server, server);
        Ending::FloodRig rig = floodRig(50);
        if (server != Ending::Server::SendsSlowly) {
            rig.make = [] {
                auto *dm = new DouyuDM;
                dm->setKeepAlivePeriod(50);
                // The restart's start comes after the row.
                dm->setRestartDelays(600000, 600000);
                return dm;
            };
            rig.closeLines = QStringList{LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
        }
        const QString wrong = Ending::whileTheReadingWaits(rig, server);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it; under the sanitizers, any use of the deleted chat fails.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(true, false); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        // The gift list never comes, nor does the wait for it end.
        m_room.http->setAnswer(kGiftApi, LYHttpAnswer::stall());
        m_room.writeServices(m_room.chatAddress(), {{QStringLiteral("giftlist.firstWaitMs"), 60000}});
        Ending::Rig rig;
        rig.make = [] { return new DouyuDM; };
        rig.room = kSite + QStringLiteral("/4321");
        rig.join = [this](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return m_room.chat->waitForRequests(QStringLiteral("joingroup"))
                   && LYTest::waitFor([&] { return dm.queuedRecords() == 0; });
        };
        rig.pushHeldGift = [this] {
            m_room.chat->push(LYFakeDouyuServer::giftMessage("2", "乙", "55", "3")
                              + LYFakeDouyuServer::chatMessage("1", "甲", Ending::afterTheGift()));
        };
        const QString wrong = Ending::hostEndsInItsCall(rig, end, deletes, on);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void deleteWhileRunning_data()
    {
        QTest::addColumn<bool>("inLookUp");
        QTest::newRow("receiving") << false;
        QTest::newRow("in the room look-up") << true;
    }
    void deleteWhileRunning()
    {
        QFETCH(bool, inLookUp);
        if (inLookUp) {
            // The name is unknown, so run() asks again for the bare site
            // address, and that request stalls for longer than any wait of
            // the test.
            m_room.http->setAnswer(kRoomApi, LYHttpAnswer::stall());
            m_room.writeServices(m_room.chatAddress(), {{QStringLiteral("http.totalTimeoutMs"), 600000}});
            makeReceiver()->startDanMu(kSite + QStringLiteral("/nobody"));
            QTRY_COMPARE(roomApiRequests(), 2);
        } else {
            startJoined();
            m_room.chat->push(LYFakeDouyuServer::chatMessage("1", "甲", "hi"));
            QTRY_VERIFY(!records().isEmpty());
        }
        DouyuDM *dm = m_dm.release();
        // The delete ends the look-up, or the connection, itself: it returns
        // while the look-up stalls, or before the server closes.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn(
                     [&] { delete dm; },
                     [&] {
                         if (inLookUp)
                             m_room.http->closeConnections();
                         else
                             m_room.chat->closeConnection(0);
                     }),
                 "the delete waited for the server");
        QCOMPARE(m_lines.last().first, LYDanMuStatusText::left());
        if (!inLookUp)
            QVERIFY(m_room.chat->tcp().waitForClosed(0));
        QCOMPARE(m_room.chat->connectionCount(), inLookUp ? 0 : 1);
    }
};

LY_TEST_MAIN_CORE(TestDouyuDM)
#include "tst_DouyuDM.moc"
