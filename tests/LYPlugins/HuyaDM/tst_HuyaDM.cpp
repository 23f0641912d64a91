#include "HuyaRig.h"
#include "LYEndingSession.h"
#include "LYFakeWsServer.h"
#include "LYLogCapture.h"
#include "LYTarsReader.h"
#include "LYWebTestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

using LYTest::LYFakeHuyaServer;
using LYTest::LYTarsReader;
namespace Status = LYDanMuStatusText;

class TestHuyaDM : public QObject
{
    Q_OBJECT

    // The gift-list service's answer: the Flower at 100, behind entries
    // that make it at least `bytes` long.
    static QByteArray giftListOf(int bytes)
    {
        QByteArray list = R"({"code":0,"data":{)";
        for (int i = 0; list.size() < bytes; ++i) {
            const QByteArray n = QByteArray::number(i);
            list += "\"" + QByteArray::number(100000 + i) + "\":{\"name\":\"Gift " + n + "\",\"price\":"
                  + QByteArray::number(i % 9000) + ",\"iconUrl\":\"http://127.0.0.1/gift/" + n + ".png\"},";
        }
        return list + R"("20206":{"name":"Flower","price":100,"iconUrl":""}}})";
    }

private slots:
    void chatGiftsAndEntriesInOrder()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(LYTest::waitFor([&] { return !rig.dm->giftPrices().isEmpty(); }));
        QVERIFY(rig.startChat());
        QCOMPARE(rig.lines.statusLines(),
                 (QStringList{Status::prepareDanMu(), Status::prepareServer(), Status::connected()}));

        // The room numbers went out exactly, the large sid as an int64.
        const auto living = rig.chat.calls(QStringLiteral("getLivingInfo"));
        QCOMPARE(living.size(), 1);
        QCOMPARE(LYTarsReader::integer(living.at(0).request, 1), 123);
        QCOMPARE(LYTarsReader::integer(living.at(0).request, 2), 4000000000LL);
        QCOMPARE(living.at(0).listener, LYFakeHuyaServer::Entry);
        QCOMPARE(rig.chat.calls(QStringLiteral("doLaunch")).size(), 1);
        const auto reg = rig.chat.commandsOfType(1);
        QCOMPARE(reg.size(), 1);
        QCOMPARE(reg.at(0).listener, LYFakeHuyaServer::Proxy);
        QCOMPARE(LYTarsReader::string(reg.at(0).request, 2), QStringLiteral("fake-guid"));
        QCOMPARE(LYTarsReader::integer(reg.at(0).request, 5), 4000000000LL);
        // The entry connection was closed once the launch named the proxy.
        QVERIFY(LYTest::waitFor([&] { return rig.chat.openClients(LYFakeHuyaServer::Entry) == 0; }));

        rig.chat.pushChat(9007199254740993LL, QStringLiteral("an\"na"), QStringLiteral("say \"hi\" \\ <b>"));
        rig.chat.pushGift(77, QStringLiteral("bob"), QStringLiteral("Flower"), 3);
        rig.chat.pushGift(78, QStringLiteral("cat"), QStringLiteral("Rocket"), 2);
        rig.chat.pushGift(79, QStringLiteral("dan"), QStringLiteral("Odd"), 2);
        rig.chat.pushMessage(8006, QByteArray("\x00\x01", 2)); // not acted on
        rig.chat.pushEntry(QStringLiteral("eve"), QStringLiteral("公爵"));
        QVERIFY(rig.waitRecords(6));
        const QList<LYTest::LYReceived> r = rig.lines.records();
        QCOMPARE(r.size(), 6);

        QCOMPARE(r[0].kind, int(DanMuBarrage));
        QCOMPARE(r[0].event(), QStringLiteral("Barrage"));
        QCOMPARE(r[0].data().value("id").toString(), QStringLiteral("9007199254740993"));
        QCOMPARE(r[0].data().value("name").toString(), QStringLiteral("an\"na"));
        QCOMPARE(r[0].data().value("message").toString(), QStringLiteral("say \"hi\" \\ <b>"));
        QCOMPARE(r[0].data().value("platform").toString(), QStringLiteral("huya"));

        QCOMPARE(r[1].kind, int(DanMuGift));
        QCOMPARE(r[1].data().value("giftName").toString(), QStringLiteral("Flower"));
        QCOMPARE(r[1].data().value("giftCount").toString(), QStringLiteral("3"));
        QCOMPARE(r[1].data().value("giftPrice").toString(), QStringLiteral("3"));
        QCOMPARE(r[1].data().value("id").toString(), QStringLiteral("77"));
        // Priced only under the platform's gift ids; a price that is no number is 0.
        QCOMPARE(r[2].data().value("giftPrice").toString(), QStringLiteral("0"));
        QCOMPARE(r[3].data().value("giftPrice").toString(), QStringLiteral("0"));

        QCOMPARE(r[4].kind, int(DanMuText));
        QCOMPARE(r[4].text, QStringLiteral("eve 进入本房"));
        QCOMPARE(r[5].kind, int(DanMuJoin));
        QCOMPARE(r[5].data().value("nobleSymbol").toString(), QStringLiteral("公爵"));
        QCOMPARE(r[5].data().value("id").toString(), QString());
        QCOMPARE(r[5].data().value("noble").toString(), QStringLiteral("0"));

        rig.dm->stopDanMu();
        // The stop's lines come inside the call: one goodbye.
        QCOMPARE(rig.lines.statusLines().mid(3), (QStringList{Status::prepareLeave(), Status::left()}));
        QVERIFY(LYTest::waitFor([&] { return rig.chat.openClients(LYFakeHuyaServer::Proxy) == 0; }));
        // Nothing of the stopped chat comes later, not even the page's own
        // goodbye.
        QTest::qWait(1500);
        QCOMPARE(rig.lines.records().size(), 6);
        QCOMPARE(rig.lines.statusLines().mid(3), (QStringList{Status::prepareLeave(), Status::left()}));
    }

    // The stop's lines are the last of the session they end: neither the
    // page's own goodbye, posted when the page leaves after the stop, nor
    // chat still on its way to the host follows them. A new start is the
    // barrier: the page's posts reach the host in order, so once the new
    // session's page lines are in, whatever the page posted before has come.
    void nothingOfAStoppedSessionFollowsTheStopsLines_data()
    {
        QTest::addColumn<int>("chats"); // pushed right before the stop
        QTest::newRow("a quiet room") << 0;
        QTest::newRow("chat still on its way") << 300;
    }
    void nothingOfAStoppedSessionFollowsTheStopsLines()
    {
        QFETCH(int, chats);
        HuyaRig rig;
        QVERIFY(rig.setUp());
        rig.dm->setPostLimits(1, 5000); // one post at a time: the chat is on its way at the stop
        QVERIFY(rig.startChat());
        for (int i = 0; i < chats; ++i)
            rig.chat.pushChat(i, QStringLiteral("n"), QString::number(i));
        if (chats > 0)
            QVERIFY(rig.waitRecords(1));
        rig.dm->stopDanMu();
        const int stopped = rig.lines.size();
        QCOMPARE(rig.lines.all().at(stopped - 2).text, Status::prepareLeave());
        QCOMPARE(rig.lines.all().at(stopped - 1).text, Status::left());
        // The page has left the room (and said goodbye) by now.
        QVERIFY(LYTest::waitFor([&] { return rig.chat.openClients(LYFakeHuyaServer::Proxy) == 0; }));
        rig.dm->startDanMu(rig.roomUrl());
        QVERIFY(rig.waitStatus(Status::connected(), 2));
        QStringList after;
        for (const LYTest::LYReceived &line : rig.lines.all().mid(stopped))
            after << (line.kind == DanMuStatus ? line.text : QStringLiteral("record ") + line.text);
        QCOMPARE(after.join(QLatin1String(" | ")),
                 (QStringList{Status::prepareDanMu(), Status::prepareServer(), Status::connected()})
                     .join(QLatin1String(" | ")));
    }

    // A gift-list service that never answers holds no start back: the chat
    // connects at once. While no table is held the cached one serves at
    // once (a gift that comes first is priced 0 only without a cache), and
    // only the service's own table replaces it. The log names the wait that
    // let a held gift out: the stalled fetch itself lasts a minute.
    void aStalledGiftListHoldsNoStartBack_data()
    {
        QTest::addColumn<QByteArray>("cache"); // empty: no cache file
        QTest::addColumn<QByteArray>("reply"); // empty: the service stalls
        QTest::addColumn<QString>("price"); // of 3 Flowers
        QTest::addColumn<QString>("firstWaitMs"); // [Limits] giftlist.firstWaitMs; empty: not set
        QTest::addColumn<QString>("gaveUpAfter"); // the wait the log says ran out; empty: the gift was not held
        const QByteArray cache = R"({"20206":{"name":"Flower","price":200,"iconUrl":""}})";
        const QByteArray newPrice = R"({"code":0,"data":{"20206":{"name":"Flower","price":100,"iconUrl":""}}})";
        QTest::newRow("cache, service stalling") << cache << QByteArray() << QStringLiteral("6") << QString() << QString();
        QTest::newRow("no cache, service stalling")
            << QByteArray() << QByteArray() << QStringLiteral("0") << QString() << QStringLiteral("3000 ms");
        // A wait below 0 is no wait, not the default one.
        QTest::newRow("no cache, service stalling, a wait below 0")
            << QByteArray() << QByteArray() << QStringLiteral("0") << QStringLiteral("-1") << QStringLiteral("0 ms");
        QTest::newRow("cache, service answering a new price")
            << cache << newPrice << QStringLiteral("3") << QString() << QString();
        // An empty table is no table: the cache keeps pricing, this session
        // and the next.
        QTest::newRow("cache, service answering an empty table")
            << cache << QByteArray(R"({"code":0,"data":{}})") << QStringLiteral("6") << QString() << QString();
    }
    void aStalledGiftListHoldsNoStartBack()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QByteArray, reply);
        QFETCH(QString, price);
        QFETCH(QString, firstWaitMs);
        QFETCH(QString, gaveUpAfter);
        LYTest::LYLogCapture log;
        HuyaRig rig;
        if (!firstWaitMs.isEmpty())
            rig.limits.append({QStringLiteral("giftlist.firstWaitMs"), firstWaitMs.toInt()});
        QFile file(rig.appData.file(QStringLiteral("Deveruv/DanMuGiftJson/huyaGiftJson.json")));
        if (!cache.isEmpty()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(cache);
            file.close();
        }
        rig.giftList = reply.isEmpty() ? LYTest::LYHttpAnswer::stall()
                                       : LYTest::LYHttpAnswer::make(200, reply, "application/json");
        QVERIFY(rig.setUp());
        QVERIFY(LYTest::waitFor([&] { return rig.web.requestCount() == 1; }));
        if (!reply.isEmpty())
            QVERIFY(LYTest::waitFor([&] { return !rig.dm->isGiftListLoading(); }));
        rig.dm->startDanMu(rig.roomUrl());
        // The service's stall lasts the request's whole time-out (60 s).
        QVERIFY(rig.waitStatus(Status::connected(), 1, 30000));
        rig.chat.pushGift(77, QStringLiteral("bob"), QStringLiteral("Flower"), 3);
        // With no cache, a gift waits for the first list, which stalls: it
        // goes out priced 0 once the wait has passed (with no wait, too soon
        // to be seen held).
        if (cache.isEmpty() && reply.isEmpty() && firstWaitMs.isEmpty())
            QVERIFY(LYTest::waitFor([&] { return rig.dm->isHoldingRecords(); }));
        QVERIFY(rig.waitRecords(1));
        QCOMPARE(rig.lines.records().at(0).data().value("giftPrice").toString(), price);
        const QString gaveUp = QStringLiteral("the gift list has not come in time");
        if (gaveUpAfter.isEmpty()) {
            QCOMPARE(log.count(gaveUp), 0);
        } else {
            QCOMPARE(log.count(gaveUp), 1);
            QCOMPARE(log.count(QStringLiteral("%1 (%2)").arg(gaveUp, gaveUpAfter)), 1);
        }
        QCOMPARE(rig.dm->giftPrices().isEmpty(), cache.isEmpty() && reply.isEmpty());
        if (!cache.isEmpty() && !reply.isEmpty()) {
            // The cache file holds what priced the gift, for the next session.
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonObject held = QJsonDocument::fromJson(file.readAll()).object();
            QCOMPARE(held.value("20206").toObject().value("price").toDouble(), price == QLatin1String("6") ? 200. : 100.);
        }
        rig.web.closeConnections();
    }

    // The loader puts the service's table in place before its news of it
    // reaches this thread: a gift that comes in between no longer waits for
    // the list, and is priced from the table all the same.
    void aGiftRightAfterTheListCameIsPriced_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("small list") << giftListOf(0);
        QTest::newRow("list of 1 MB") << giftListOf(1 << 20);
    }
    void aGiftRightAfterTheListCameIsPriced()
    {
        QFETCH(QByteArray, list);
        HuyaRig rig;
        rig.giftList = LYTest::LYHttpAnswer::make(200, list, "application/json");
        QVERIFY(rig.setUp());
        rig.dm->startDanMu(rig.roomUrl()); // the page's gifts count from now on
        // No event on this thread from here to the gift: the loader's news
        // of the table stays queued.
        QVERIFY(LYTest::waitWithoutEvents([&] { return !rig.dm->isGiftListLoading(); }));
        QVERIFY(!rig.dm->awaitsFirstGiftList());
        QVERIFY(rig.dm->giftPrices().isEmpty());
        rig.dm->reciveDMMsg(
            QStringLiteral(R"({"type":"giftmsg","text":"bob","data":"Flower","count":"3","uid":"77"})"));
        QVERIFY(rig.waitRecords(1));
        const LYTest::LYReceived gift = rig.lines.records().at(0);
        QCOMPARE(gift.kind, int(DanMuGift));
        QCOMPARE(gift.data().value("giftPrice").toString(), QStringLiteral("3"));
    }

    // What the page still had queued for the host when a new start came
    // belongs to the old session: its failure line is not told in the new
    // one, and none of its chat comes after the start.
    void anOldSessionsPostsStayWithIt()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        rig.dm->setPostLimits(1, 5000); // one post at a time: the queue drains slowly
        QVERIFY(rig.startChat());
        for (int i = 0; i < 300; ++i)
            rig.chat.pushChat(i, QStringLiteral("n"), QString::number(i));
        rig.chat.closeClients(LYFakeHuyaServer::Proxy); // queued behind the chat: the failure
        QVERIFY(rig.waitRecords(1));
        const int before = rig.lines.statusLines().size();
        rig.dm->startDanMu(rig.roomUrl());
        QVERIFY(rig.waitStatus(Status::connected(), 2));
        QVERIFY(LYTest::waitFor([&] { return rig.chat.openClients(LYFakeHuyaServer::Proxy) == 1; }));
        const int oldRecords = rig.lines.records().size();
        rig.chat.pushChat(1000, QStringLiteral("n"), QStringLiteral("new session"));
        // Posts reach the host in order: by this record the old queue has gone.
        QVERIFY(LYTest::waitFor([&] {
            const auto r = rig.lines.records();
            return !r.isEmpty() && r.last().data().value("message").toString() == QLatin1String("new session");
        }));
        QCOMPARE(rig.lines.statusLines().mid(before).join(QLatin1Char('|')),
                 (QStringList{Status::prepareDanMu(), Status::prepareServer(), Status::connected()}).join(QLatin1Char('|')));
        QVERIFY2(oldRecords < 300, qPrintable(QString::number(oldRecords)));
        QCOMPARE(rig.lines.records().size(), oldRecords + 1);
    }

    // The host deletes or stops the chat from a line its own stop or start
    // hands it; under the sanitizers, any use of the deleted chat fails.
    void hostEndsTheChatInsideItsCall_data() { LYTest::LYEndingSession::addHostEndsInItsCallRows(true, true); }
    void hostEndsTheChatInsideItsCall()
    {
        using Ending = LYTest::LYEndingSession;
        QFETCH(Ending::End, end);
        QFETCH(bool, deletes);
        QFETCH(Ending::On, on);
        HuyaRig rig;
        // No cache, and the gift list never comes, nor does the wait for it end.
        rig.giftList = LYTest::LYHttpAnswer::stall();
        rig.limits.append({QStringLiteral("giftlist.firstWaitMs"), 60000});
        QVERIFY(rig.setUp());
        Ending::Rig kit;
        kit.make = [&rig] { return rig.dm.release(); };
        kit.room = rig.roomUrl();
        kit.join = [&rig](Rara::LYDanMuReceiver &dm, const QString &room) {
            dm.startDanMu(room);
            return rig.waitStatus(Status::connected()) && LYTest::waitFor([&] {
                       return rig.chat.openClients(LYFakeHuyaServer::Proxy) == 1 && dm.queuedRecords() == 0;
                   });
        };
        kit.pushHeldGift = [&rig] {
            rig.chat.pushGift(77, QStringLiteral("bob"), QStringLiteral("Flower"), 3);
            rig.chat.pushChat(78, QStringLiteral("cat"), Ending::afterTheGift());
        };
        kit.failConnection = [&rig] { rig.chat.closeClients(LYFakeHuyaServer::Proxy); };
        const QString wrong = Ending::hostEndsInItsCall(kit, end, deletes, on);
        rig.web.closeConnections();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    void roomsThatDoNotStart_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("id 0: not live") << HuyaRig::roomPage("0", "5");
        QTest::newRow("sid 0") << HuyaRig::roomPage("5", "0");
        QTest::newRow("quoted numbers") << HuyaRig::roomPage("\"5\"", "\"6\"");
        QTest::newRow("script in a number") << HuyaRig::roomPage("1);alert(1);(", "6");
        QTest::newRow("beyond 64 bits") << HuyaRig::roomPage("5", "9223372036854775808");
        QTest::newRow("no room data") << QByteArray("<html>nothing</html>");
    }
    void roomsThatDoNotStart()
    {
        QFETCH(QByteArray, page);
        HuyaRig rig;
        QVERIFY(rig.setUp());
        rig.web.setAnswer(QStringLiteral("/room"), LYTest::LYHttpAnswer::make(200, page, "text/html"));
        rig.dm->startDanMu(rig.roomUrl());
        QVERIFY(rig.waitStatus(Status::connectFailed()));
        QCOMPARE(rig.lines.statusLines(), (QStringList{Status::prepareDanMu(), Status::connectFailed()}));
        QTest::qWait(1000);
        QCOMPARE(rig.chat.connections(LYFakeHuyaServer::Entry), 0);
    }

    // A room address without a scheme is fetched with the web host's
    // ("huya.web", plain http here).
    void aRoomAddressWithoutASchemeStarts_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("host first") << "";
        QTest::newRow("scheme-relative") << "//";
    }
    void aRoomAddressWithoutASchemeStarts()
    {
        QFETCH(QString, prefix);
        HuyaRig rig;
        QVERIFY(rig.setUp());
        QString room = rig.roomUrl();
        QVERIFY(room.startsWith(QLatin1String("http://")));
        room = prefix + room.mid(7);
        rig.dm->startDanMu(room);
        QVERIFY(LYTest::waitFor([&] {
            const QStringList lines = rig.lines.statusLines();
            return lines.contains(Status::connected()) || lines.contains(Status::connectFailed());
        }));
        QCOMPARE(rig.lines.statusLines(), (QStringList{Status::prepareDanMu(), Status::prepareServer(), Status::connected()}));
        QCOMPARE(rig.chat.calls(QStringLiteral("getLivingInfo")).size(), 1);
    }

    void connectionsThatFailAreToldOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("launch without a proxy of type 5") << 0;
        QTest::newRow("proxy address without a port") << 1;
        QTest::newRow("proxy refuses") << 2;
        QTest::newRow("proxy closes after registration") << 3;
    }
    void connectionsThatFailAreToldOnce()
    {
        QFETCH(int, how);
        HuyaRig rig;
        QVERIFY(rig.setUp());
        if (how == 0)
            rig.chat.setProxyList({{3, {rig.chat.proxyAddress()}}});
        if (how == 1)
            rig.chat.setProxyList({{5, {QStringLiteral("127.0.0.1")}}});
        if (how == 2)
            rig.chat.setRefuse(LYFakeHuyaServer::Proxy, true);
        rig.dm->setConnectTimeout(2000);
        if (how == 3) {
            QVERIFY(rig.startChat());
            rig.chat.closeClients(LYFakeHuyaServer::Proxy);
        } else {
            rig.dm->startDanMu(rig.roomUrl());
        }
        QVERIFY(rig.waitStatus(Status::connectFailed()));
        QTest::qWait(3000);
        QCOMPARE(rig.lines.statusLines().count(Status::connectFailed()), 1);
        if (how == 0 || how == 1)
            QCOMPARE(rig.chat.connections(LYFakeHuyaServer::Proxy), 0);
    }

    void anEndpointThatNeverOpensFailsAfterItsWait()
    {
        LYTest::LYFakeWsServer silent(LYTest::LYFakeWsServer::Mode::Silent);
        QVERIFY(silent.listen());
        HuyaRig rig;
        QVERIFY(rig.setUp(silent.url()));
        rig.dm->setConnectTimeout(2000);
        rig.dm->startDanMu(rig.roomUrl());
        QVERIFY(rig.waitStatus(Status::prepareServer()));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(rig.waitStatus(Status::connectFailed()));
        QVERIFY(clock.elapsed() >= 1000);
        QTest::qWait(2000);
        QCOMPARE(rig.lines.statusLines().count(Status::connectFailed()), 1);
    }

    void registrationRefusedStillConnects()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        rig.chat.setRegisterResult(-5);
        QVERIFY(rig.startChat());
    }

    void twoStartsBeatOncePerPeriodOnTheCurrentConnection()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(rig.startChat());
        rig.lines = LYTest::LYReceivedLines();
        QVERIFY(rig.startChat());
        const int before = rig.chat.calls(QStringLiteral("OnUserHeartBeat")).size();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(5000);
        const qint64 elapsed = clock.elapsed();
        const auto beats = rig.chat.calls(QStringLiteral("OnUserHeartBeat")).mid(before);
        QVERIFY2(beats.size() >= 2, qPrintable(QString::number(beats.size())));
        QVERIFY2(beats.size() <= elapsed / HuyaRig::kHeartbeatMs + 1, qPrintable(QString::number(beats.size())));
        const int current = rig.chat.commandsOfType(1).last().connection;
        for (const auto &b : beats) {
            QCOMPARE(b.connection, current);
            QCOMPARE(LYTarsReader::integer(b.request, 2), 4000000000LL);
            QVERIFY(LYTarsReader::has(b.request, 5));
        }
        QCOMPARE(rig.chat.openClients(LYFakeHuyaServer::Proxy), 1);
    }

    void aStartBeforeThePageLoadedRunsOnceItHas()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(!rig.dm->isPageLoaded());
        rig.dm->startDanMu(rig.roomUrl());
        QVERIFY(rig.lines.statusLines().isEmpty());
        QVERIFY(rig.waitStatus(Status::connected()));
        QCOMPARE(rig.lines.statusLines().first(), Status::prepareDanMu());
    }

    void aStopBeforeTheRoomPageCameDropsTheStart()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(LYTest::waitFor([&] { return rig.dm->isPageLoaded(); }));
        rig.web.setAnswer(QStringLiteral("/room"), LYTest::LYHttpAnswer::stall());
        rig.dm->startDanMu(rig.roomUrl());
        rig.dm->stopDanMu();
        rig.web.closeConnections();
        QTest::qWait(2000);
        QCOMPARE(rig.chat.connections(LYFakeHuyaServer::Entry), 0);
        QVERIFY(!rig.lines.statusLines().contains(Status::connectFailed()));
    }

    void noEndpointFailsClearly()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp(QStringLiteral("http://127.0.0.1:1/")));
        LYTest::LYLogCapture log;
        rig.dm->startDanMu(rig.roomUrl());
        QVERIFY(rig.waitStatus(Status::connectFailed()));
        QVERIFY(log.count(QStringLiteral("huya.chat")) >= 1);
    }

    void aSlowHostLosesOldestChatNeverStatus()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        rig.dm->setPostLimits(1, 5);
        QVERIFY(rig.startChat());
        LYTest::LYLogCapture log;
        for (int i = 0; i < 300; ++i)
            rig.chat.pushChat(i, QStringLiteral("n"), QString::number(i));
        // The newest record always gets through; the oldest gave way.
        QVERIFY(LYTest::waitFor([&] {
            const auto r = rig.lines.records();
            return !r.isEmpty() && r.last().data().value("message").toString() == QLatin1String("299");
        }));
        QVERIFY(LYTest::waitFor([&] { return log.count(QStringLiteral("dropped")) >= 1; }));
        rig.dm->stopDanMu();
        QCOMPARE(rig.lines.statusLines().mid(3), (QStringList{Status::prepareLeave(), Status::left()}));
        const auto r = rig.lines.records();
        QVERIFY2(r.size() < 300, qPrintable(QString::number(r.size())));
        int last = -1;
        for (const auto &rec : r) {
            const int n = rec.data().value("message").toString().toInt();
            QVERIFY(n > last);
            last = n;
        }
    }

    void thePageShowsOnlyItself()
    {
        HuyaRig rig;
        QVERIFY(rig.setUp());
        QVERIFY(LYTest::waitFor([&] { return rig.dm->isPageLoaded(); }));
        QWebEnginePage *page = rig.dm->page();
        LYTest::LYLogCapture log;
        page->runJavaScript(QStringLiteral("window.open('http://127.0.0.1:1/'); alert('x'); location.href = '%1';")
                                .arg(rig.roomUrl()));
        QVERIFY(LYTest::waitFor([&] { return log.count(QStringLiteral("navigation refused")) >= 1; }));
        QCOMPARE(page->url(), QUrl(QStringLiteral("qrc:/LYHuya/index.html")));
        QVERIFY(log.count(QStringLiteral("new window refused")) >= 1 || log.count(QStringLiteral("alert refused")) >= 1);
        // The page still works afterwards.
        QVERIFY(rig.startChat());
    }
};

LY_WEB_TEST_MAIN(TestHuyaDM)
#include "tst_HuyaDM.moc"
