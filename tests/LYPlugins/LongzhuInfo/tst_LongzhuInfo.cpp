// Room figures against the fake room page and room API hosts.
#include "LYCallbackRecords.h"
#include "LYFakeLongzhuWeb.h"
#include "LYTestMain.h"
#include "LongzhuInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using LYTest::LYFakeLongzhuWeb;
using LYTest::LYHttpAnswer;

namespace {

QJsonObject figures(const QString &attention, const QString &online, const QString &weight, const QString &isLive)
{
    return {{"attention", attention}, {"online", online}, {"weight", weight}, {"isLive", isLive}};
}

QJsonObject objectOf(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object();
}

} // namespace

class TestLongzhuInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYTest::LYLongzhuHosts> web;

private slots:
    void init()
    {
        web.reset(new LYTest::LYLongzhuHosts);
        QVERIFY(web->listen());
    }
    void cleanup()
    {
        web.reset();
    }

    // Each way a room page names its id leads to the same figures; the
    // worker hands the record over on its own thread.
    void figuresOfTheRoom_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("RoomId") << int(LYFakeLongzhuWeb::RoomIdJson);
        QTest::newRow("roomId=") << int(LYFakeLongzhuWeb::RoomIdQuery);
        QTest::newRow("window.__ROOMID") << int(LYFakeLongzhuWeb::RoomIdScript);
    }
    void figuresOfTheRoom()
    {
        QFETCH(int, form);
        LYTest::LYCallbackRecords records;
        LongzhuInfo info(records.callback());
        info.startQuery(web->roomAddress(form));
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, 30000);
        QVERIFY(records.thread(0) != QThread::currentThread());
        QCOMPARE(records.json(0), figures("1024", "368", "77", "1"));
        // The page as given, no cookie; the id in both figure requests.
        QCOMPARE(web->room().lastRequest().query, QString());
        QVERIFY(!web->room().lastRequest().hasHeader("Cookie"));
        const QList<LYTest::LYHttpRequest> api = web->roomApi().requests();
        QCOMPARE(api.size(), 2);
        QCOMPARE(api.at(0).target, QByteArray("/room/RoomAppStatusV2?roomid=520520&version=3.6.2&device=4"));
        QCOMPARE(api.at(1).target, QByteArray("/room/roomstatus?roomid=520520"));
    }

    // Figures the replies lack are "-1"; the show is on only while
    // "Broadcast" is an object with members.
    void repliesAsTheyCome_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("live");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("numbers as texts")
            << QByteArray(R"({"BaseRoomInfo":{"SubscribeCount":"12"},"OnlineCount":"3","FlowerCount":4})")
            << QByteArray(R"({"Broadcast":{"x":1}})") << figures("12", "3", "4", "1");
        QTest::newRow("nothing known") << QByteArray("{}") << QByteArray(R"({"Broadcast":{}})")
                                       << figures("-1", "-1", "-1", "0");
        QTest::newRow("not JSON") << QByteArray("<html>") << QByteArray(R"({"Broadcast":null})")
                                  << figures("-1", "-1", "-1", "0");
        QTest::newRow("broadcast as text") << QByteArray(R"({"OnlineCount":1.5})")
                                           << QByteArray(R"({"Broadcast":"on"})") << figures("-1", "-1", "-1", "0");
    }
    void repliesAsTheyCome()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, live);
        QFETCH(QJsonObject, expected);
        web->roomApi().setAnswer(QStringLiteral("/room/RoomAppStatusV2"), LYHttpAnswer::make(200, status));
        web->roomApi().setAnswer(QStringLiteral("/room/roomstatus"), LYHttpAnswer::make(200, live));
        QCOMPARE(objectOf(LongzhuInfo::query(web->roomAddress())), expected);
    }

    // A page without an id: the figures are asked for with an empty id and
    // come back unknown.
    void pageWithoutAnId()
    {
        QCOMPARE(objectOf(LongzhuInfo::query(web->room().urlText(QStringLiteral("/nowhere")))),
                 figures("-1", "-1", "-1", "0"));
        QCOMPARE(web->roomApi().requests().at(0).queryItems().queryItemValue(QStringLiteral("roomid")), QString());
    }

    // Without a room API host nothing is asked of it; the figures are unknown.
    void withoutRoomApiHost()
    {
        web->appData().writeServices({{QStringLiteral("longzhu.roomapi"), QString()}});
        QCOMPARE(objectOf(LongzhuInfo::query(web->roomAddress())), figures("-1", "-1", "-1", "0"));
        QCOMPARE(web->roomApi().requestCount(), 0);
    }
};

LY_TEST_MAIN_CORE(TestLongzhuInfo)
#include "tst_LongzhuInfo.moc"
