// Room figures against loopback fakes of the mobile API host and the room page.
#include "LYFakePandaWeb.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "PandaInfo.h"
#include "PandaRoomFigures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

using LYTest::LYFakePandaWeb;
using LYTest::LYHttpRequest;

namespace {

// Every value is a text, so a record that carried the number 5 in place of "5", or a further key,
// would not compare equal.
QJsonObject figures(const QString &attention, const QString &online, const QString &weight, const QString &isLive)
{
    return {{"attention", attention}, {"online", online}, {"weight", weight}, {"isLive", isLive}};
}

// Text that is not JSON gives an empty object here, so a broken record shows up as a mismatch in
// the comparison.
QJsonObject parse(const QString &record)
{
    return QJsonDocument::fromJson(record.toUtf8()).object();
}

// The room page on one fake, the mobile API on another.
struct Hosts
{
    LYTest::LYTempAppData appData;
    LYFakePandaWeb site;
    LYFakePandaWeb mobile;
    // Both fakes have to be listening before the services are written, since mobile.origin() goes
    // into the settings. A test must call this before it queries.
    bool listen()
    {
        if (!site.listen() || !mobile.listen())
            return false;
        // The web host is deliberately not the site fake: the room page has to be fetched from the
        // address given to query(). A query that went to the configured host instead would leave
        // the site fake without its one request.
        appData.writeServices({{QStringLiteral("panda.mobile"), mobile.origin()},
                               {QStringLiteral("panda.web"), QStringLiteral("http://127.0.0.1:9")}});
        return true;
    }
};

} // namespace

class TestPandaInfo : public QObject
{
    Q_OBJECT
private slots:
    void figuresOfARoom()
    {
        Hosts hosts;
        QVERIFY(hosts.listen());
        QCOMPARE(parse(PandaRoomFigures::query(hosts.site.roomAddress())),
                 figures(QStringLiteral("1024"), QStringLiteral("368"), QStringLiteral("7788"), QStringLiteral("1")));

        // One request on each host is the whole exchange, so a retry or a second look at the page
        // fails the test.
        const QList<LYHttpRequest> api = hosts.mobile.server().requests();
        QCOMPARE(api.size(), 1);
        QCOMPARE(api.at(0).path, QStringLiteral("/ajax_get_liveroom_baseinfo"));
        QCOMPARE(api.at(0).query, QStringLiteral("roomid=%1&slaveflag=1&type=json&__version=1.1.9.1424&__plat=android")
                                      .arg(QLatin1String(LYFakePandaWeb::kRoomId)));
        const QList<LYHttpRequest> page = hosts.site.server().requests();
        QCOMPARE(page.size(), 1);
        QCOMPARE(page.at(0).path, QStringLiteral("/") + QLatin1String(LYFakePandaWeb::kRoomId));
        for (const LYHttpRequest &r : api + page) {
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(!r.hasHeader("Cookie"));
        }
    }

    // Figures as texts or numbers, or missing; the page's state.
    void answers_data()
    {
        // The figures travel as QJsonValue so that their JSON type, not just their text, reaches
        // the fake.
        QTest::addColumn<QJsonValue>("fans");
        QTest::addColumn<QJsonValue>("viewers");
        QTest::addColumn<QJsonValue>("bamboos");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QJsonObject>("record");
        // Undefined differs from the null that QJsonValue() makes in the last row; both must end
        // as an empty text in the record.
        const QJsonValue none(QJsonValue::Undefined);
        // Status "2" gives isLive "1" and "3" gives "0". An empty status also gives "1", so a room
        // counts as live unless its page says otherwise.
        QTest::newRow("live") << QJsonValue("5") << QJsonValue("6") << QJsonValue("7") << "2" << figures("5", "6", "7", "1");
        QTest::newRow("show over") << QJsonValue("5") << QJsonValue("6") << QJsonValue("7") << "3"
                                   << figures("5", "6", "7", "0");
        QTest::newRow("page without state") << QJsonValue("5") << QJsonValue("6") << QJsonValue("7") << ""
                                            << figures("5", "6", "7", "1");
        // 12345678901 does not fit in 32 bits but is exact in a double. The record must show all
        // its digits, without an exponent.
        QTest::newRow("figures as numbers") << QJsonValue(5) << QJsonValue(60000) << QJsonValue(12345678901.0) << "2"
                                            << figures("5", "60000", "12345678901", "1");
        QTest::newRow("figures missing") << none << none << none << "3" << figures("", "", "", "0");
        // A boolean, an array and a null are not turned into text such as "true"; each gives an
        // empty figure.
        QTest::newRow("figures of another kind") << QJsonValue(true) << QJsonValue(QJsonArray()) << QJsonValue() << "2"
                                                 << figures("", "", "", "1");
    }
    void answers()
    {
        QFETCH(QJsonValue, fans);
        QFETCH(QJsonValue, viewers);
        QFETCH(QJsonValue, bamboos);
        QFETCH(QString, status);
        QFETCH(QJsonObject, record);
        Hosts hosts;
        QVERIFY(hosts.listen());
        hosts.mobile.setFigures(fans, viewers, bamboos);
        hosts.site.setRoomStatus(status);
        QCOMPARE(parse(PandaRoomFigures::query(hosts.site.roomAddress())), record);
    }

    // Neither host answers: empty figures, live by default.
    void nothingAnswers()
    {
        LYTest::LYTempAppData appData;
        // The mobile address is set to empty, and the room address below names a loopback port
        // that this test opens no fake on.
        appData.writeServices({{QStringLiteral("panda.mobile"), QString()}});
        QCOMPARE(parse(PandaRoomFigures::query(QStringLiteral("http://127.0.0.1:9/371037"))),
                 figures(QString(), QString(), QString(), QStringLiteral("1")));
    }

    // An answer that names a key twice is no answer: no figures from it.
    void answerNamingAKeyTwiceGivesNoFigures()
    {
        Hosts hosts;
        QVERIFY(hosts.listen());
        // If the second "data" won, the record would hold 5, 6 and 7. The empty figures show that
        // the answer is refused as a whole.
        hosts.mobile.server().setAnswer(
            QStringLiteral("/ajax_get_liveroom_baseinfo"),
            LYTest::LYHttpAnswer::make(
                200, R"({"data":[1],"data":{"info":{"roominfo":{"fans":"5","person_num":"6"},"hostinfo":{"bamboos":"7"}}}})",
                "application/json"));
        QCOMPARE(parse(PandaRoomFigures::query(hosts.site.roomAddress())),
                 figures(QString(), QString(), QString(), QStringLiteral("1")));
    }

    void workerDeliversOnItsThread()
    {
        Hosts hosts;
        QVERIFY(hosts.listen());
        QMutex mutex;
        QString record;
        QThread *thread = nullptr;
        // The callback runs on the worker's thread, hence the mutex. The variables it refers to
        // are declared before info, so they are still there while info is destroyed, even when a
        // failed check leaves the test early.
        PandaInfo info([&](QString r) {
            QMutexLocker lock(&mutex);
            record = r;
            thread = QThread::currentThread();
        });
        info.startQuery(hosts.site.roomAddress());
        QTRY_VERIFY_WITH_TIMEOUT(([&] { QMutexLocker lock(&mutex); return !record.isEmpty(); }()), 30000);
        // Both variables are set under one lock, so once record is seen filled, thread is set too.
        QCOMPARE(parse(record).value("attention").toString(), QStringLiteral("1024"));
        QVERIFY(thread != QThread::currentThread());
    }
};

LY_TEST_MAIN_CORE(TestPandaInfo)
#include "tst_PandaInfo.moc"
