// Room figures from the fake web API host's room share.
#include "InkeInfo.h"
#include "InkeRoomFigures.h"
#include "LYCallbackRecords.h"
#include "LYFakeInkeWeb.h"
#include "LYLogCapture.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakeInkeWeb;
using LYTest::LYHttpAnswer;

namespace {

// Parsing the record before comparing leaves key order and spacing out of the tests. Text that is
// not a JSON object gives an empty object, which equals no expected() record, so a broken answer
// fails instead of slipping through.
QJsonObject figures(const QString &room)
{
    return QJsonDocument::fromJson(InkeRoomFigures::query(room).toUtf8()).object();
}

// All four values are strings, so a record with the number 368 in place of "368" does not compare
// equal. Attention and weight are "0" in every case here.
QJsonObject expected(const char *online, const char *isLive)
{
    return {{"attention", "0"}, {"online", online}, {"weight", "0"}, {"isLive", isLive}};
}

} // namespace

// Each test gets a new fake server and new application data whose inke.webapi address points at
// that server. A test then shapes the server's answer, asks for the figures of web->roomAddress()
// and checks the record, the request that arrived, or both.
class TestInkeInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYFakeInkeWeb> web;
    std::unique_ptr<LYTest::LYTempAppData> appData;

private slots:
    void init()
    {
        web.reset(new LYFakeInkeWeb);
        // The server must listen before its origin is written as the service address. If listening
        // fails, QVERIFY returns from init() here and appData stays null, which the resets in
        // cleanup() tolerate.
        QVERIFY(web->listen());
        appData.reset(new LYTest::LYTempAppData);
        appData->writeServices({{QStringLiteral("inke.webapi"), web->origin()}});
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    void figuresOfTheRoom_data()
    {
        QTest::addColumn<QJsonValue>("online");
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QString>("onlineText");
        QTest::addColumn<QString>("isLive");
        QTest::newRow("playing") << QJsonValue(368) << QJsonValue(1) << "368" << "1";
        QTest::newRow("not playing") << QJsonValue(12) << QJsonValue(0) << "12" << "0";
        QTest::newRow("texts") << QJsonValue("40") << QJsonValue("0") << "40" << "0";
        // An undefined value stands for a figure the answer does not give. The viewer count then
        // becomes "-1", while the room still counts as playing; text that is no number ends the
        // same way in the last row.
        QTest::newRow("nothing known") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
                                       << "-1" << "1";
        QTest::newRow("not numbers") << QJsonValue("many") << QJsonValue("off") << "-1" << "1";
    }
    void figuresOfTheRoom()
    {
        QFETCH(QJsonValue, online);
        QFETCH(QJsonValue, status);
        QFETCH(QString, onlineText);
        QFETCH(QString, isLive);
        web->setFigures(online, status);
        QCOMPARE(figures(web->roomAddress()),
                 expected(onlineText.toLatin1().constData(), isLive.toLatin1().constData()));
        // The request carries the query part of the room address unchanged to the share path, and
        // no cookie goes with it.
        const LYTest::LYHttpRequest request = web->server().lastRequest();
        QCOMPARE(request.path, QStringLiteral("/web/live_share_pc"));
        QCOMPARE(request.query, QStringLiteral("uid=700123&id=abc123"));
        QVERIFY(!request.hasHeader("Cookie"));
    }

    // The query part of the room address, or the whole of it without "?".
    void queryOfTheRoom_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("query");
        // The address is cut at its last question mark: the earlier one in "a?b" belongs to the
        // path, so only "uid=1&id=2" is sent.
        QTest::newRow("last question mark") << "http://h/a?b/live.html?uid=1&id=2" << "uid=1&id=2";
        QTest::newRow("no question mark") << "uid=5&id=6" << "uid=5&id=6";
        // A bare "#" would begin the fragment of the URL, and what follows it would never reach
        // the server, so it has to travel as %23.
        QTest::newRow("blank and hash encoded") << "x?id=a b#c" << "id=a%20b%23c";
    }
    void queryOfTheRoom()
    {
        QFETCH(QString, room);
        QFETCH(QString, query);
        // The returned figures are ignored, as this test is only about the query the server
        // receives.
        InkeRoomFigures::query(room);
        QCOMPARE(web->server().lastRequest().query, query);
    }

    // A failed request, or an answer that names a key twice, reports the
    // room as playing with no viewer count.
    void failedRequest_data()
    {
        // The numbers pick the branches in failedRequest(); 3 has no test of its own there and
        // falls to the last else, so a new mode needs its branch before that one.
        QTest::addColumn<int>("mode");
        QTest::newRow("server error") << 0;
        QTest::newRow("connection closed") << 1;
        QTest::newRow("no web API host") << 2;
        QTest::newRow("a key named twice") << 3;
    }
    void failedRequest()
    {
        QFETCH(int, mode);
        if (mode == 0)
            web->server().setAnswer(QStringLiteral("/web/live_share_pc"), LYHttpAnswer::make(500, "{}"));
        else if (mode == 1)
            web->server().setAnswer(QStringLiteral("/web/live_share_pc"), LYHttpAnswer::close());
        else if (mode == 2)
            appData->writeServices({{QStringLiteral("inke.webapi"), QString()}});
        else
            web->server().setAnswer(QStringLiteral("/web/live_share_pc"),
                                    LYHttpAnswer::make(200, R"({"data":[1],"data":{"file":{"online_users":368,"status":0}}})"));
        // In mode 3 the second "data" is complete, with 368 viewers and status 0. A parser that
        // let the last key win would report "368" and "0", so "-1" and "1" show that the whole
        // answer was refused.
        QCOMPARE(figures(web->roomAddress()), expected("-1", "1"));
    }

    void emptyRoom()
    {
        LYTest::LYLogCapture log;
        QCOMPARE(InkeRoomFigures::getRoomID(QString()), QString());
        QCOMPARE(log.count(QStringLiteral("url is null!")), 1);
    }

    // The worker hands the record over on its own thread.
    void workerDelivers()
    {
        // Declared before the worker, so it is destroyed after it and the callback has a live
        // target for as long as the worker exists.
        LYTest::LYCallbackRecords records;
        InkeInfo info(records.callback());
        info.startQuery(web->roomAddress());
        // The record arrives from another thread, so the test waits for it, up to 30 seconds,
        // before it looks at the contents.
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        QCOMPARE(records.json(0), expected("368", "1"));
        QVERIFY(records.thread(0) != QThread::currentThread());
    }
};

LY_TEST_MAIN_CORE(TestInkeInfo)
#include "tst_InkeInfo.moc"
