/*
 * Runs DouyuLive against a fake web host and checks the record it delivers and the requests it
 * makes. A job fetches the room page, which sets acf_ccn, then the anchor menu. It starts the show
 * unless that is already live, reads the live code and last asks the room API for name and avatar.
 * A failed transfer up to the live code ends the job with an errorMsg, while a failed room look-up
 * does not. The addresses must be written before a job starts, and records are read once the
 * worker's thread has ended.
 */
#include "DouyuLive.h"
#include "DouyuWebAddress.h"
#include "LYCallbackRecords.h"
#include "LYFakeDouyuWeb.h"
#include "LYLogCapture.h"
#include "LYServiceConfig.h"
#include "LYTempAppData.h"
#include "LYTestCa.h"
#include "LYTestMain.h"
#include "SessionLogFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSettings>
#include <QtTest>

#include <memory>

using LYTest::LYFakeDouyuWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

using Delivered = LYTest::LYCallbackRecords;

// The room API's data for the anchor's room. Of these fields, "owner_name" and "avatar" come back
// in the delivered record, as "uname" and "iconUrl".
QJsonObject ownerData(const QString &roomId)
{
    return {{QStringLiteral("room_id"), roomId},
            {QStringLiteral("owner_name"), QStringLiteral("小鱼主播")},
            {QStringLiteral("avatar"), QStringLiteral("https://img.douyu.test/avatar/8/8_big.jpg")},
            {QStringLiteral("room_status"), QStringLiteral("1")}};
}

// "METHOD path" of each request, in order.
QStringList steps(const QList<LYHttpRequest> &requests)
{
    QStringList out;
    for (const LYHttpRequest &r : requests)
        out << QString::fromLatin1(r.method) + QLatin1Char(' ') + QString::fromUtf8(r.target);
    return out;
}

// A failed job delivers exactly these keys. "cookie" and "extra" are added in the record of a job
// that got through, as startedRecord shows.
const QStringList kInitialKeys{QStringLiteral("rtmp"), QStringLiteral("code"), QStringLiteral("roomUrl"),
                               QStringLiteral("iconUrl"), QStringLiteral("uname"), QStringLiteral("errorMsg")};

// Fixture: the fake web host and API, and services.ini pointing at it.
struct Site
{
    LYTest::LYTempAppData appData;
    LYFakeDouyuWeb fake;

    // Opens the fake and points both addresses at it. With a CA it serves https and names that CA
    // in the settings. The room is filed under the anchor's id as it is now, so a test that wants
    // another anchor calls setAnchor first. Returns false, with no settings written, if the fake
    // cannot listen.
    bool start(const LYTest::LYTestCa *ca = nullptr)
    {
        if (ca) {
            if (!fake.listenTls(ca->serverCertificate(), ca->serverKey()))
                return false;
            // The settings object lives in this block alone, so its destructor has written the
            // value to the ini file before writeServices is called.
            QSettings s(appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("TLS/caFile"), ca->caCertPath());
        } else if (!fake.listen()) {
            return false;
        }
        appData.writeServices({{QStringLiteral("douyu.web"), fake.baseUrl()},
                               {QStringLiteral("douyu.api"), fake.baseUrl()}});
        fake.setRoom(fake.anchor().roomId, ownerData(fake.anchor().roomId));
        return true;
    }
};

// The record of a start that got the live code, with no channel setting:
// the anchor's avatar and name as given.
QJsonObject startedRecord(const LYFakeDouyuWeb &fake, const QString &login, const QString &iconUrl,
                          const QString &uname)
{
    const LYFakeDouyuWeb::Anchor anchor = fake.anchor();
    // The cookie is the login text with acf_ccn appended: a login of "a=1;" and a ccn of "x" give
    // "a=1;acf_ccn=x;". The login text therefore has to end in a semicolon. "extra" is present as
    // an empty object, not left out.
    return {{QStringLiteral("rtmp"), anchor.rtmpUrl},
            {QStringLiteral("code"), anchor.rtmpVal},
            {QStringLiteral("roomUrl"), fake.baseUrl() + QLatin1Char('/') + anchor.roomId},
            {QStringLiteral("iconUrl"), iconUrl},
            {QStringLiteral("uname"), uname},
            {QStringLiteral("cookie"), login + QStringLiteral("acf_ccn=") + anchor.ccn + QLatin1Char(';')},
            {QStringLiteral("extra"), QJsonObject()},
            {QStringLiteral("errorMsg"), QString()}};
}

// Runs one job and waits for it to end.
bool runOnce(DouyuLive &live, const QString &cookie, const QString &setting)
{
    // startLive returns before the job is done. The result is false if the thread has not ended
    // within a minute.
    live.startLive(cookie, setting);
    return live.wait(60000);
}

} // namespace

class tst_DouyuLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void addressDefaults();
    void startsTheShow_data();
    void startsTheShow();
    void channelSettingIsExtra_data();
    void channelSettingIsExtra();
    void failures_data();
    void failures();
    void roomLookUpFailureStillDelivers_data();
    void roomLookUpFailureStillDelivers();
    void incompleteAnswers();
    void startsWaitInLine();

private:
    // Supplies the server certificate and key for the https row and, for the failure test, a
    // certificate that the CA does not vouch for.
    LYTest::LYTestCa m_ca;
    // Every line of debug output while a test runs.
    std::unique_ptr<LYTest::LYLogCapture> m_log;
};

void tst_DouyuLive::initTestCase()
{
    // Qt Test runs none of the tests when initTestCase fails, so an unusable CA is reported once,
    // with its own message, and not as puzzling TLS errors later.
    QVERIFY2(m_ca.isValid(), qPrintable(m_ca.errorString()));
    // Session-log lines reach the debug output only while the log's folder exists.
    QVERIFY(QDir().mkpath(QFileInfo(SessionLogFile::defaultName()).absolutePath()));
    m_log.reset(new LYTest::LYLogCapture);
}

void tst_DouyuLive::cleanupTestCase()
{
    m_log.reset();
}

void tst_DouyuLive::init()
{
    // Qt Test calls init before each test function and each data row, so startsTheShow judges log
    // lines from its own row alone.
    m_log->clear();
}

// The plug-in's keys and defaults come with its address helper, in the
// static libraries as in the plug-in.
void tst_DouyuLive::addressDefaults()
{
    // No services are written to these temporary settings, so the calls below have to answer with
    // the built-in defaults.
    LYTest::LYTempAppData noFile;
    QCOMPARE(DouyuWebAddress::webBase(), QStringLiteral("https://www.douyu.com"));
    QCOMPARE(DouyuWebAddress::roomApiUrl(QStringLiteral("52")),
             QStringLiteral("https://open.douyucdn.cn/api/RoomApi/room/52"));
    QCOMPARE(Rara::LYServiceConfig::address(DouyuWebAddress::passportKey()),
             QStringLiteral("https://passport.douyu.com"));
    // The key doubles as the failure message, so a failing run names the entry that is not known.
    for (const char *key : {"douyu.api", "douyu.avatar", "douyu.chat", "douyu.passport", "douyu.web"})
        QVERIFY2(Rara::LYServiceConfig::isKnownAddress(QLatin1String(key)), key);
}

void tst_DouyuLive::startsTheShow_data()
{
    QTest::addColumn<QString>("showStatus");
    QTest::addColumn<bool>("tls");

    // Status 2 and status 0 both count as not live and lead to the start request; status 1 skips
    // it.
    QTest::newRow("room not live yet, https") << QStringLiteral("2") << true;
    QTest::newRow("room not live yet, http") << QStringLiteral("0") << false;
    QTest::newRow("room already live") << QStringLiteral("1") << false;
}

void tst_DouyuLive::startsTheShow()
{
    QFETCH(QString, showStatus);
    QFETCH(bool, tls);

    Site site;
    // This is a copy, so the new status takes effect through setAnchor. The same copy supplies the
    // expected values further down.
    LYFakeDouyuWeb::Anchor anchor = site.fake.anchor();
    anchor.showStatus = showStatus;
    site.fake.setAnchor(anchor);
    QVERIFY(site.start(tls ? &m_ca : nullptr));
    const QString login = site.fake.loginCookieText();

    Delivered delivered;
    DouyuLive live(delivered.callback());
    QVERIFY(runOnce(live, login, QString()));

    QCOMPARE(delivered.count(), 1);
    // The record is handed over on the worker's thread, not on the one that called startLive.
    QCOMPARE(delivered.threads.first(), static_cast<QThread *>(&live));
    const QString withCcn = login + QStringLiteral("acf_ccn=") + anchor.ccn + QLatin1Char(';');
    QCOMPARE(delivered.json(0), startedRecord(site.fake, login, QStringLiteral("https://img.douyu.test/avatar/8/8_big.jpg"),
                                              QStringLiteral("小鱼主播")));

    // The requests, in order, with their cookies and forms.
    const QList<LYHttpRequest> requests = site.fake.requests();
    // A room already live takes four requests, the others take five with first_show in third
    // place.
    QStringList expectedSteps{QStringLiteral("GET /room/my"), QStringLiteral("GET /room/my/getAnchorMenu")};
    if (showStatus != QLatin1String("1"))
        expectedSteps << QStringLiteral("POST /room/my/first_show");
    expectedSteps << QStringLiteral("POST /room/my/get_live_code")
                  << QStringLiteral("GET /api/RoomApi/room/") + anchor.roomId;
    QCOMPARE(steps(requests), expectedSteps);

    // acf_ccn comes from the answer to the room page, so the first request can carry the login
    // alone. The web requests after it carry both. The last one goes to the room API and must not
    // take the account's cookies along.
    QCOMPARE(requests.first().header("Cookie"), login.toUtf8());
    for (int i = 1; i < requests.size() - 1; ++i)
        QCOMPARE(requests.at(i).header("Cookie"), withCcn.toUtf8());
    QVERIFY(!requests.last().hasHeader("Cookie"));
    // The forms carry the token percent-encoded, while the Cookie header above holds it as it is.
    const QByteArray ccn = QUrl::toPercentEncoding(anchor.ccn);
    if (showStatus != QLatin1String("1"))
        QCOMPARE(requests.at(2).body, "ctn=" + ccn);
    // Counted from the end because first_show may be absent: get_live_code is at index 3 of five
    // requests, or at index 2 of four.
    QCOMPARE(requests.at(requests.size() - 2).body, "room_id=" + anchor.roomId.toUtf8() + "&ctn=" + ccn);

    // The log tells the steps but holds no cookie, ccn, push address or key.
    const QString log = m_log->take();
    // These lines must be present, so an empty capture cannot pass the search for secrets below.
    QVERIFY2(log.contains(QLatin1String("live code read")), qPrintable(log));
    if (showStatus != QLatin1String("1"))
        QVERIFY(log.contains(QLatin1String("FirstShow Success!")));
    const QStringList secrets{anchor.loginCookies.value(QStringLiteral("acf_auth")),
                              anchor.loginCookies.value(QStringLiteral("acf_uid")), anchor.ccn, anchor.rtmpVal,
                              anchor.rtmpUrl};
    // An empty entry fails as well, since every string contains the empty one. A cookie missing
    // from the anchor's login therefore cannot pass unnoticed.
    for (const QString &secret : secrets)
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

void tst_DouyuLive::channelSettingIsExtra_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QJsonObject>("extra");

    // A setting that is not a JSON object counts as no choice: "extra" is an empty object and the
    // start goes ahead without an error.
    QTest::newRow("empty") << QString() << QJsonObject();
    QTest::newRow("unparsable") << QStringLiteral("{roomName") << QJsonObject();
    QTest::newRow("an array") << QStringLiteral("[1,2]") << QJsonObject();
    const QJsonObject choice{{QStringLiteral("roomName"), QStringLiteral("今晚开黑")},
                             {QStringLiteral("rtmpType"), QStringLiteral("")},
                             {QStringLiteral("categoryId"), QStringLiteral("1")},
                             {QStringLiteral("cateId"), QStringLiteral("270")}};
    // The indented form puts line breaks into the setting, and "rtmpType" has to survive as a key
    // with an empty value.
    QTest::newRow("channel choice")
        << QString::fromUtf8(QJsonDocument(choice).toJson(QJsonDocument::Indented)) << choice;
}

void tst_DouyuLive::channelSettingIsExtra()
{
    QFETCH(QString, setting);
    QFETCH(QJsonObject, extra);

    Site site;
    QVERIFY(site.start());
    Delivered delivered;
    DouyuLive live(delivered.callback());
    QVERIFY(runOnce(live, site.fake.loginCookieText(), setting));

    QCOMPARE(delivered.count(), 1);
    const QJsonObject record = delivered.json(0);
    QCOMPARE(record.value(QStringLiteral("errorMsg")).toString(), QString());
    // toObject() gives an empty object for a missing key too. Without this check the first three
    // rows would pass on a record that has no "extra" at all.
    QVERIFY(record.value(QStringLiteral("extra")).isObject());
    QCOMPARE(record.value(QStringLiteral("extra")).toObject(), extra);
}

void tst_DouyuLive::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("errorMsg");
    QTest::addColumn<int>("requestCount"); // requests that reached the fake

    // The fixed text for failures where the server gives no message of its own. In the "refused"
    // row the server's msg takes its place.
    const QString failure = QStringLiteral("oneKeySteamingFailure");
    // The last column shows how far the job gets: the room page is request 1, the menu 2,
    // first_show 3 and the live code 4. The request that fails is counted because it did reach the
    // fake, and nothing may follow it.
    QTest::newRow("login cookie expired") << QStringLiteral("expired") << failure << 1;
    QTest::newRow("room page sets no acf_ccn") << QStringLiteral("noCcn") << failure << 1;
    QTest::newRow("start show refused with msg") << QStringLiteral("refused") << QStringLiteral("房间已被封禁") << 3;
    QTest::newRow("start show refused without msg") << QStringLiteral("refusedSilently") << failure << 3;
    QTest::newRow("start show answer without error") << QStringLiteral("notJson") << failure << 3;
    QTest::newRow("web host unreachable") << QStringLiteral("unreachable") << failure << 0;
    QTest::newRow("web host not configured") << QStringLiteral("unconfigured") << failure << 0;
    QTest::newRow("room page transfer fails") << QStringLiteral("closePage") << failure << 1;
    QTest::newRow("anchor menu transfer fails") << QStringLiteral("closeMenu") << failure << 2;
    QTest::newRow("start show transfer fails") << QStringLiteral("closeFirstShow") << failure << 3;
    QTest::newRow("live code transfer fails") << QStringLiteral("closeLiveCode") << failure << 4;
    QTest::newRow("untrusted certificate") << QStringLiteral("untrusted") << failure << 0;
}

void tst_DouyuLive::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, errorMsg);
    QFETCH(int, requestCount);

    Site site;
    LYTest::LYFakeHttpServer &server = site.fake.server();
    if (fault == QLatin1String("untrusted")) {
        // Served with a certificate nobody vouches for, the test CA trusted.
        QVERIFY(site.fake.listenTls(m_ca.untrustedCertificate(), m_ca.untrustedKey()));
        // Site::start would listen with the trusted certificate, so the settings are written by
        // hand here. No room data is set, as the job is not expected to get that far.
        site.appData.writeServices({{QStringLiteral("douyu.web"), site.fake.baseUrl()},
                                    {QStringLiteral("douyu.api"), site.fake.baseUrl()}});
        QSettings s(site.appData.file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("TLS/caFile"), m_ca.caCertPath());
    } else {
        QVERIFY(site.start());
    }
    QString login = site.fake.loginCookieText();
    // Altering the login text gives the fake a login it does not accept. The noCcn answer below
    // still holds a room id but sets a different cookie, so it is the missing token that stops the
    // job.
    if (fault == QLatin1String("expired"))
        login.replace(QStringLiteral("auth-"), QStringLiteral("old-"));
    else if (fault == QLatin1String("noCcn"))
        server.setAnswer("GET", QStringLiteral("/room/my"),
                         LYHttpAnswer::make(200, "roomid: 5201314,").cookie("acf_did=1; Path=/"));
    else if (fault == QLatin1String("refused"))
        server.setAnswer("POST", QStringLiteral("/room/my/first_show"),
                         LYHttpAnswer::make(200, R"({"error":105,"msg":"房间已被封禁"})"));
    else if (fault == QLatin1String("refusedSilently"))
        server.setAnswer("POST", QStringLiteral("/room/my/first_show"),
                         LYHttpAnswer::make(200, R"({"error":1})"));
    else if (fault == QLatin1String("notJson"))
        server.setAnswer("POST", QStringLiteral("/room/my/first_show"),
                         LYHttpAnswer::make(502, "<html>Bad Gateway</html>"));
    else if (fault == QLatin1String("closePage"))
        server.setAnswer(QStringLiteral("/room/my"), LYHttpAnswer::close());
    else if (fault == QLatin1String("closeMenu"))
        server.setAnswer(QStringLiteral("/room/my/getAnchorMenu"), LYHttpAnswer::close());
    else if (fault == QLatin1String("closeFirstShow"))
        server.setAnswer(QStringLiteral("/room/my/first_show"), LYHttpAnswer::close());
    else if (fault == QLatin1String("closeLiveCode"))
        server.setAnswer(QStringLiteral("/room/my/get_live_code"), LYHttpAnswer::close());
    else if (fault == QLatin1String("unconfigured"))
        site.appData.writeServices({{QStringLiteral("douyu.web"), QString()}});
    else if (fault == QLatin1String("unreachable")) {
        LYTest::LYFakeHttpServer gone;
        QVERIFY(gone.listen());
        // The address is written while gone still listens. Its port closes at the end of this
        // block, so the job finds nobody there.
        site.appData.writeServices({{QStringLiteral("douyu.web"), gone.urlText(QStringLiteral("/"))}});
    }

    Delivered delivered;
    DouyuLive live(delivered.callback());
    // The setting is a valid object, yet a failed record must not carry it: the comparison of keys
    // below would catch an "extra".
    QVERIFY(runOnce(live, login, QStringLiteral(R"({"roomName":"x"})")));

    QCOMPARE(delivered.count(), 1);
    QCOMPARE(delivered.threads.first(), static_cast<QThread *>(&live));
    const QJsonObject record = delivered.json(0);
    QCOMPARE(record.value(QStringLiteral("errorMsg")).toString(), errorMsg);
    // The other keys as the record began: present and empty.
    QStringList keys = record.keys();
    // Both lists are sorted so that order does not matter. A surplus key such as "cookie" fails
    // the comparison just as a missing one does.
    keys.sort();
    QStringList initial = kInitialKeys;
    initial.sort();
    QCOMPARE(keys, initial);
    for (const QString &key : kInitialKeys) {
        // toString() is also empty for a missing key, but the comparison above has already ruled
        // that out.
        if (key != QLatin1String("errorMsg"))
            QCOMPARE(record.value(key).toString(), QString());
    }
    // With the untrusted certificate the job must stop at the TLS handshake, so that row checks
    // that the fake counts no connection.
    if (fault != QLatin1String("untrusted"))
        QCOMPARE(site.fake.requests().size(), requestCount);
    else
        QCOMPARE(site.fake.server().connectionCount(), 0);
}

void tst_DouyuLive::roomLookUpFailureStillDelivers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("asked"); // the room API got the request
    QTest::newRow("transfer fails") << QStringLiteral("close") << true;
    QTest::newRow("server error") << QStringLiteral("500") << true;
    QTest::newRow("room unknown to the API") << QStringLiteral("unknown") << true;
    // With no address there is nothing to ask, so get_live_code is the last step in this row.
    QTest::newRow("API not configured") << QStringLiteral("unconfigured") << false;
}

// The show has started and the live code is read: only the anchor's name
// and avatar are missing, the push address and key still reach the host.
void tst_DouyuLive::roomLookUpFailureStillDelivers()
{
    QFETCH(QString, fault);
    QFETCH(bool, asked);

    Site site;
    QVERIFY(site.start());
    const LYFakeDouyuWeb::Anchor anchor = site.fake.anchor();
    // The same path serves to replace the fake's answer and, further down, to build the expected
    // last step.
    const QString roomApi = QStringLiteral("/api/RoomApi/room/") + anchor.roomId;
    if (fault == QLatin1String("close"))
        site.fake.server().setAnswer(roomApi, LYHttpAnswer::close());
    else if (fault == QLatin1String("500"))
        site.fake.server().setAnswer(roomApi, LYHttpAnswer::make(500, "oops"));
    else if (fault == QLatin1String("unknown"))
        site.fake.server().setAnswer(roomApi, LYHttpAnswer::make(200, R"({"error":101,"data":"房间未找到"})"));
    else if (fault == QLatin1String("unconfigured"))
        site.appData.writeServices({{QStringLiteral("douyu.web"), site.fake.baseUrl()},
                                    {QStringLiteral("douyu.api"), QString()}});

    Delivered delivered;
    DouyuLive live(delivered.callback());
    const QString login = site.fake.loginCookieText();
    QVERIFY(runOnce(live, login, QString()));

    QCOMPARE(delivered.count(), 1);
    // Name and avatar are expected empty, and startedRecord expects an empty "errorMsg" too, so
    // the failed look-up is not reported as an error.
    QCOMPARE(delivered.json(0), startedRecord(site.fake, login, QString(), QString()));
    // Leaves out the room page, the menu and first_show, so that the live code comes first in what
    // remains.
    const QStringList lastSteps = steps(site.fake.requests()).mid(3);
    QStringList expectedSteps{QStringLiteral("POST /room/my/get_live_code")};
    if (asked)
        expectedSteps << QStringLiteral("GET ") + roomApi;
    QCOMPARE(lastSteps, expectedSteps);
}

void tst_DouyuLive::incompleteAnswers()
{
    // A room page without a room id and a live code without "rtmp_send":
    // the job still asks for the live code and the room data (with an empty
    // id) and reports what it has, with no error text.
    Site site;
    QVERIFY(site.start());
    LYTest::LYFakeHttpServer &server = site.fake.server();
    const QByteArray ccn = site.fake.anchor().ccn.toUtf8();
    // This page still sets acf_ccn. Without it the job would end right here, as the noCcn row of
    // failures shows, and the missing room id would not be put to use.
    server.setAnswer("GET", QStringLiteral("/room/my"),
                     LYHttpAnswer::make(200, "<html>no room here</html>").cookie("acf_ccn=" + ccn + "; Path=/"));
    // "error" is 0 but "data" is a string where an object would hold the push address and key, so
    // the job goes on with both empty.
    server.setAnswer("POST", QStringLiteral("/room/my/get_live_code"),
                     LYHttpAnswer::make(200, R"({"error":0,"data":"稍后再试"})"));

    Delivered delivered;
    DouyuLive live(delivered.callback());
    const QString login = site.fake.loginCookieText();
    QVERIFY(runOnce(live, login, QString()));

    QCOMPARE(delivered.count(), 1);
    const QJsonObject record = delivered.json(0);
    // "roomUrl" is expected empty as well, not the web address with nothing after its slash.
    for (const char *key : {"rtmp", "code", "roomUrl", "iconUrl", "uname", "errorMsg"})
        QCOMPARE(record.value(QLatin1String(key)).toString(), QString());
    QCOMPARE(record.value(QStringLiteral("cookie")).toString(),
             login + QStringLiteral("acf_ccn=") + QString::fromUtf8(ccn) + QLatin1Char(';'));
    const QList<LYHttpRequest> requests = site.fake.requests();
    QCOMPARE(steps(requests),
             QStringList({QStringLiteral("GET /room/my"), QStringLiteral("GET /room/my/getAnchorMenu"),
                          QStringLiteral("POST /room/my/first_show"), QStringLiteral("POST /room/my/get_live_code"),
                          QStringLiteral("GET /api/RoomApi/room/")}));
    // Index 3 is get_live_code. The missing room id is sent as an empty field and not dropped from
    // the form.
    QCOMPARE(requests.at(3).body, "room_id=&ctn=" + QUrl::toPercentEncoding(QString::fromUtf8(ccn)));
}

void tst_DouyuLive::startsWaitInLine()
{
    // Two starts in quick succession: the second runs after the first job
    // has sent its record, with its own arguments; the jobs' requests do not
    // interleave.
    Site site;
    QVERIFY(site.start());
    // The slow answers keep the first job busy while the second start is made, so jobs that
    // overlapped would show in the order of requests.
    site.fake.setAnswerDelayMs(50);
    const QString first = site.fake.loginCookieText();
    const QString second = first + QStringLiteral("extra_cookie=2;");
    const QString setting = QStringLiteral(R"({"cateId":"270"})");

    Delivered delivered;
    DouyuLive live(delivered.callback());
    live.startLive(first, QString());
    live.startLive(second, setting);
    // This polls while events are processed. The wait() after it covers the end of the thread, so
    // the last record is in before the records are counted.
    QTRY_COMPARE_WITH_TIMEOUT(live.pendingJobs(), 0, 60000);
    QVERIFY(live.wait(60000));

    QCOMPARE(delivered.count(), 2);
    QCOMPARE(delivered.json(0).value(QStringLiteral("extra")).toObject(), QJsonObject());
    QCOMPARE(delivered.json(1).value(QStringLiteral("extra")).toObject(),
             QJsonObject({{QStringLiteral("cateId"), QStringLiteral("270")}}));
    // Here acf_ccn follows the first login directly, so the extra cookie of the second start has
    // not found its way into the first job.
    QVERIFY(delivered.json(0).value(QStringLiteral("cookie")).toString().startsWith(first + QStringLiteral("acf_ccn")));
    QVERIFY(delivered.json(1).value(QStringLiteral("cookie")).toString().startsWith(second));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(delivered.json(i).value(QStringLiteral("errorMsg")).toString(), QString());

    // The first job's four web requests all come before the second job's.
    QStringList whose;
    const QList<LYHttpRequest> requests = site.fake.requests();
    for (const LYHttpRequest &r : requests) {
        // Requests to the room API carry no Cookie header and are left out. The jobs are told
        // apart by extra_cookie, which the second login alone contains.
        if (r.hasHeader("Cookie"))
            whose << (r.cookies.contains(QStringLiteral("extra_cookie")) ? QStringLiteral("2") : QStringLiteral("1"));
    }
    // The first job sends page, menu, first_show and live code. The second sends three, which
    // matches a room already live, where first_show is skipped. Mixed jobs would give something
    // like 1112122.
    QCOMPARE(whose.join(QString()), QStringLiteral("1111222"));
}

LY_TEST_MAIN_CORE(tst_DouyuLive)
#include "tst_DouyuLive.moc"
