// The room figures against the fake web host.
#include "LYCallbackRecords.h"
#include "LYFakeQuanminWeb.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "QuanminInfo.h"
#include "QuanminRoomFigures.h"
#include "QuanminWebAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

using LYTest::LYFakeQuanminWeb;
using LYTest::LYHttpAnswer;

namespace {

// Builds the expected record. All four values are text, so a record holding the number 1024
// instead of "1024" does not compare equal.
QJsonObject figures(const QString &attention, const QString &online, const QString &weight, const QString &isLive)
{
    return {{"attention", attention}, {"online", online}, {"weight", weight}, {"isLive", isLive}};
}

} // namespace

// The table test goes through QuanminInfo, its callback and its thread. The room address cases
// call QuanminRoomFigures::query directly and read the record from its return value, so they need
// no waiting.
class TestQuanminInfo : public QObject
{
    Q_OBJECT
private slots:
    void query_data()
    {
        QTest::addColumn<LYHttpAnswer>("answer");
        QTest::addColumn<QJsonObject>("record");
        const auto json = [](const QByteArray &body) { return LYHttpAnswer::make(200, body, "application/json"); };
        QTest::newRow("playing") << json(LYFakeQuanminWeb::figuresBody(1024, 368, 77, true))
                                 << figures("1024", "368", "77", "1");
        QTest::newRow("not playing") << json(LYFakeQuanminWeb::figuresBody(1, 2, 3, false))
                                     << figures("1", "2", "3", "0");
        // An unknown play state counts as playing: just a plain false gives "0".
        QTest::newRow("play state missing")
            << json(LYFakeQuanminWeb::figuresBody(1, 2, 3, QJsonValue(QJsonValue::Undefined)))
            << figures("1", "2", "3", "1");
        // Digits in text are accepted, so "10" and "20" pass through. "x" is no number and becomes
        // "-1", and the text "false" is not the boolean false, so isLive stays "1".
        QTest::newRow("figures as text") << json(LYFakeQuanminWeb::figuresBody("10", "20", "x", "false"))
                                         << figures("10", "20", "-1", "1");
        QTest::newRow("figures missing")
            << json(LYFakeQuanminWeb::figuresBody(QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Undefined),
                                                  QJsonValue(QJsonValue::Undefined), false))
            << figures("-1", "-1", "-1", "0");
        // A failed transfer still yields a complete record, with "-1" for each figure and the play
        // state's fallback "1".
        QTest::newRow("request fails") << LYHttpAnswer::close() << figures("-1", "-1", "-1", "1");
        // One repeated key spoils the whole body: view 6 and weight 7 are dropped as well, and the
        // play_status of false is not used, so isLive is "1".
        QTest::newRow("a key named twice")
            << json(R"({"follow":[1],"follow":5,"view":6,"weight":7,"play_status":false})") << figures("-1", "-1", "-1", "1");
    }
    void query()
    {
        QFETCH(LYHttpAnswer, answer);
        QFETCH(QJsonObject, record);
        LYFakeQuanminWeb web;
        QVERIFY(web.listen());
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("quanmin.web"), web.webOrigin()}});
        web.setAnswer(LYFakeQuanminWeb::figuresPath(QStringLiteral("8888")), answer);

        // Declared outside the block so that it outlives info, whose callback writes into it.
        LYTest::LYCallbackRecords results;
        {
            QuanminInfo info(results.callback());
            info.startQuery(QStringLiteral("https://www.quanmin.tv/8888"));
            QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 30000);
        }
        QCOMPARE(results.json(0), record);
        // The callback runs off the caller's thread, so a receiver that touches widgets or shared
        // data has to hand the record over itself.
        QVERIFY(results.thread(0) != QThread::currentThread());
        const QList<LYTest::LYHttpRequest> asked = web.requests(LYFakeQuanminWeb::figuresPath(QStringLiteral("8888")));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).method, QByteArray("GET"));
        // The figures are asked for without a login.
        QVERIFY(!asked.at(0).hasHeader("Cookie"));
    }

    // The room number is read from the address's path: an address on an IP
    // host asks for its room, not for the host's first octet.
    void roomOnAnIpHost()
    {
        LYFakeQuanminWeb web;
        QVERIFY(web.listen());
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("quanmin.web"), web.webOrigin()}});
        // The answer is set for room 8888 alone. Had the room been read as 127, the request would
        // go to another path, and both the figures and the request count below would be wrong.
        web.setAnswer(LYFakeQuanminWeb::figuresPath(QStringLiteral("8888")),
                      LYHttpAnswer::make(200, LYFakeQuanminWeb::figuresBody(1, 2, 3, true), "application/json"));
        QCOMPARE(QJsonDocument::fromJson(QuanminRoomFigures::query(QStringLiteral("http://127.0.0.1:5000/8888")).toUtf8())
                     .object(),
                 figures("1", "2", "3", "1"));
        QCOMPARE(web.requests(LYFakeQuanminWeb::figuresPath(QStringLiteral("8888"))).size(), 1);
    }

    // A room address without a number keeps the number's place empty.
    void roomWithoutNumber()
    {
        LYFakeQuanminWeb web;
        QVERIFY(web.listen());
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("quanmin.web"), web.webOrigin()}});
        QCOMPARE(QJsonDocument::fromJson(QuanminRoomFigures::query(QStringLiteral("nowhere")).toUtf8()).object(),
                 figures("-1", "-1", "-1", "1"));
        // The request is still sent without a number, which leaves two slashes in a row in its
        // path.
        QCOMPARE(web.requests(QStringLiteral("/json/rooms//noinfo4.json")).size(), 1);
    }

    // The plug-in's web host default, https, with no services.ini at all.
    void defaults()
    {
        LYTest::LYTempAppData noFile;
        QCOMPARE(QuanminWebAddress::webOrigin(), QStringLiteral("https://www.quanmin.tv"));
        QCOMPARE(QuanminWebAddress::mobileOrigin(), QString());
        QCOMPARE(QuanminWebAddress::webHostName(), QStringLiteral("www.quanmin.tv"));
        QCOMPARE(QuanminWebAddress::siteDomain(), QStringLiteral("quanmin.tv"));
        QCOMPARE(QuanminWebAddress::portraitOrigin(), QString());
    }
};

LY_TEST_MAIN_CORE(TestQuanminInfo)
#include "tst_QuanminInfo.moc"
