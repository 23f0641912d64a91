// The live start against the fake open API and payment hosts.
#include "InkeLive.h"
#include "InkeLiveStart.h"
#include "LYCallbackRecords.h"
#include "LYConfig.h"
#include "LYFakeInkeWeb.h"
#include "LYLogCapture.h"
#include "LYResolveJson.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

using LYTest::LYFakeInkeWeb;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Short waits, so that a test need not wait out the real ones.
const InkeLiveStart::Waits kShort{50, 50};

// An empty QString equals a null one, so comparing the result with QString() checks that there is
// no text; it does not tell an empty value from an absent key.
QString field(const QString &json, const char *key)
{
    return LYResolveJson::instance()->getString(json, QLatin1String(key));
}

// A Cookie header may put a blank after each semicolon, while the cookie texts here have none.
// Removing blanks makes the two comparable, but a blank inside a value would go unnoticed too.
QString cookieHeader(const LYHttpRequest &request)
{
    return QString::fromUtf8(request.header("Cookie")).remove(QLatin1Char(' '));
}

// What the payment login adds to the cookie.
QString paymentCookies()
{
    return QStringLiteral("inke_uid=%1;inke_token=%2;").arg(LYFakeInkeWeb::kUid).arg(QLatin1String(LYFakeInkeWeb::kPayToken));
}

} // namespace

// One fake server plays the web, open API and payment hosts, so its request list shows the order
// of a whole start. Most tests set an answer, call InkeLiveStart::run() directly and check the
// requests and the record; the last one goes through the InkeLive worker.
class TestInkeLive : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYFakeInkeWeb> web;
    std::unique_ptr<LYTest::LYTempAppData> appData;

    // The web address always points at the fake server; the other two are parameters so that a
    // test can leave a host out by passing an empty text.
    void writeAddresses(const QString &openApi, const QString &pay)
    {
        appData->writeServices({{QStringLiteral("inke.web"), web->origin()},
                                {QStringLiteral("inke.openapi"), openApi},
                                {QStringLiteral("inke.pay"), pay}});
    }

    // The payment requests land on the same server, so the list is narrowed to paths under
    // /stream/. Arrival order is kept, which lets callers check the sequence as well as the set.
    QStringList openApiPaths() const
    {
        QStringList paths;
        for (const LYHttpRequest &r : web->server().requests()) {
            if (r.path.startsWith(QLatin1String("/stream/")))
                paths << r.path;
        }
        return paths;
    }

private slots:
    void init()
    {
        web.reset(new LYFakeInkeWeb);
        QVERIFY(web->listen());
        appData.reset(new LYTest::LYTempAppData);
        // The origin is known only once the server listens, so this has to follow listen().
        writeAddresses(web->origin(), web->origin());
    }
    void cleanup()
    {
        web.reset();
        appData.reset();
    }

    // An account that is not live: the push stream, the platform login, the
    // user data, and a record that holds them all.
    void startsWithTheLoginCookie()
    {
        const QString cookie = LYFakeInkeWeb::loginCookieText();
        const QString record = InkeLiveStart::run(cookie, QStringLiteral("今晚开播"), kShort);

        // With the fake server's initial status the account is not live, so no live_stop stands
        // between the status request and the push stream request.
        QCOMPARE(openApiPaths(), (QStringList{QStringLiteral("/stream/get_stream"), QStringLiteral("/stream/get_pull_stream")}));
        const LYHttpRequest status = web->requests(QStringLiteral("/stream/get_stream")).at(0);
        QCOMPARE(status.method, QByteArray("POST"));
        QCOMPARE(status.body, QByteArray());
        QCOMPARE(cookieHeader(status), cookie);
        const LYHttpRequest push = web->requests(QStringLiteral("/stream/get_pull_stream")).at(0);
        // The title handed to run() does not go to the platform: name stays empty here, and the
        // title appears only in the record's extra field.
        QCOMPARE(push.body, QByteArray("id=&screen_orientation=portrait&name=&gps_position="));
        QCOMPARE(cookieHeader(push), cookie);

        const LYHttpRequest login = web->requests(QStringLiteral("/user/index/login")).at(0);
        QCOMPARE(login.method, QByteArray("POST"));
        QCOMPARE(login.body, QByteArray("uid=700123"));
        QCOMPARE(cookieHeader(login), cookie);
        const LYHttpRequest user = web->requests(QStringLiteral("/Index/index/getPaymentInfoNew")).at(0);
        QCOMPARE(user.method, QByteArray("GET"));
        // The login request carried the caller's cookie alone. The user data request comes after
        // it and must also carry the two cookies that login set, in the same form in which the
        // record returns them.
        QCOMPARE(cookieHeader(user), cookie + paymentCookies());

        // QJsonObject gives its keys in sorted order, so the expected list is alphabetical, and a
        // key added to the record must be put in its sorted place here.
        QCOMPARE(QJsonDocument::fromJson(record.toUtf8()).object().keys(),
                 (QStringList{"code", "cookie", "errorMsg", "extra", "iconUrl", "roomUrl", "rtmp", "uname"}));
        QCOMPARE(field(record, "rtmp"), QString::fromLatin1(LYFakeInkeWeb::kPullUrl));
        QCOMPARE(field(record, "code"), QString());
        // The address joins two sources: 700123 is the user id from the login cookie, abc123 the
        // stream name from the pull address.
        QCOMPARE(field(record, "roomUrl"), web->roomAddress(QStringLiteral("700123"), QStringLiteral("abc123")));
        QCOMPARE(field(record, "iconUrl"), QString::fromLatin1(LYFakeInkeWeb::kPortrait));
        QCOMPARE(field(record, "uname"), QString::fromUtf8(LYFakeInkeWeb::kNick));
        QCOMPARE(field(record, "cookie"), cookie + paymentCookies());
        QCOMPARE(field(record, "errorMsg"), QString());
        // Whitespace is stripped because the nested object comes back as text whose layout does
        // not matter; the title itself must therefore hold no blanks.
        QCOMPARE(LYResolveJson::instance()->getObject(record, QStringLiteral("extra")).remove(QRegularExpression("\\s")),
                 QStringLiteral("{\"roomName\":\"今晚开播\"}"));
    }

    // A broadcast not reported as off is stopped first, and the start waits
    // for the platform before it asks for the push stream.
    void openBroadcastStoppedFirst_data()
    {
        // Only a status known to be off skips the stop. The number 1, the text "2" and no status
        // at all lead to the same three requests.
        QTest::addColumn<QJsonValue>("status");
        QTest::newRow("live") << QJsonValue(1);
        QTest::newRow("as text") << QJsonValue("2");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
    }
    void openBroadcastStoppedFirst()
    {
        QFETCH(QJsonValue, status);
        web->setLiveStatus(status);
        QElapsedTimer clock;
        clock.start();
        // The first wait follows the stop, the second precedes a repeated push request. With 400
        // and 50, the 400 ms checked below can only be explained by the wait after the stop.
        const QString record = InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), {400, 50});
        QVERIFY(clock.elapsed() >= 400);
        QCOMPARE(openApiPaths(), (QStringList{QStringLiteral("/stream/get_stream"), QStringLiteral("/stream/live_stop"),
                                              QStringLiteral("/stream/get_pull_stream")}));
        const LYHttpRequest stop = web->requests(QStringLiteral("/stream/live_stop")).at(0);
        // The stop sends the same four fields as the push stream request, but leaves the
        // orientation empty as well.
        QCOMPARE(stop.body, QByteArray("id=&screen_orientation=&name=&gps_position="));
        QCOMPARE(cookieHeader(stop), LYFakeInkeWeb::loginCookieText());
        QCOMPARE(field(record, "rtmp"), QString::fromLatin1(LYFakeInkeWeb::kPullUrl));
    }

    // A failed status request counts as live.
    void failedStatusStops()
    {
        // The connection is closed without an answer, so the status stays unknown and the start
        // has to take the stopping path.
        web->server().setAnswer(QStringLiteral("/stream/get_stream"), LYHttpAnswer::close());
        InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), kShort);
        QCOMPARE(web->requests(QStringLiteral("/stream/live_stop")).size(), 1);
    }

    // The main program's setting picks the orientation of the push stream.
    void orientation_data()
    {
        QTest::addColumn<QString>("videoVH");
        QTest::addColumn<QByteArray>("orientation");
        QTest::newRow("landscape") << "1" << QByteArray("landscape");
        QTest::newRow("portrait") << "0" << QByteArray("portrait");
        // Only the exact text "1" means landscape. A check for a leading 1 would wrongly accept
        // "11".
        QTest::newRow("anything else") << "11" << QByteArray("portrait");
        QTest::newRow("no settings file") << QString() << QByteArray("portrait");
    }
    void orientation()
    {
        QFETCH(QString, videoVH);
        QFETCH(QByteArray, orientation);
        // A null text means that no settings file is written at all, which differs from a file
        // with an empty value. The file must exist before run(), as the setting is looked up
        // during the start.
        if (!videoVH.isNull())
            Rara::LYConfig(appData->file(QStringLiteral("Deveruv/config.ini")))
                .setConfigStr(QStringLiteral("VideoOutPutType"), QStringLiteral("videoVH"), videoVH);
        InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), kShort);
        QCOMPARE(web->requests(QStringLiteral("/stream/get_pull_stream")).at(0).body,
                 "id=&screen_orientation=" + orientation + "&name=&gps_position=");
    }

    // A refused push stream is asked for exactly once more, after the wait;
    // the second answer alone decides, and its msg becomes the error.
    void refusedPushStreamAskedOnceMore_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("rtmp");
        QTest::addColumn<QString>("errorMsg");
        QTest::newRow("second names one")
            << QByteArray(R"({"error_code":1005,"msg":"already live","data":{"pull_stream_url":"rtmp:\/\/h.example\/live\/s1?sign=a\u0026b=c"}})")
            << "rtmp://h.example/live/s1?sign=a&b=c" << QStringLiteral("already live");
        QTest::newRow("second names none")
            << QByteArray(R"({"error_code":1005,"msg":"no stream"})") << QString() << QStringLiteral("no stream");
        QTest::newRow("second not JSON") << QByteArray("<html>") << QString() << QString();
        // The repeated key makes the whole answer unreadable, so even the second, well-formed msg
        // must not become the error text.
        QTest::newRow("second names a key twice")
            << QByteArray(R"({"msg":[1],"msg":"already live","error_code":1005})") << QString() << QString();
    }
    void refusedPushStreamAskedOnceMore()
    {
        QFETCH(QByteArray, second);
        QFETCH(QString, rtmp);
        QFETCH(QString, errorMsg);
        web->setPullAnswers({LYFakeInkeWeb::pullAnswer(1, QStringLiteral("first refusal"), QStringLiteral("rtmp://first/x")),
                             second});
        QElapsedTimer clock;
        clock.start();
        // Here the long wait is the second one, so 400 ms can only pass if the start pauses
        // between the two push stream requests.
        const QString record = InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), {50, 400});
        QVERIFY(clock.elapsed() >= 400);
        QCOMPARE(web->requests(QStringLiteral("/stream/get_pull_stream")).size(), 2);
        QCOMPARE(field(record, "rtmp"), rtmp);
        QCOMPARE(field(record, "errorMsg"), errorMsg);
        // Without a stream the record holds no room, user or cookie data, although the login below
        // still took place.
        if (rtmp.isEmpty()) {
            for (const char *key : {"code", "roomUrl", "iconUrl", "uname", "cookie"})
                QCOMPARE(field(record, key), QString());
        } else {
            // The room id comes from the second address: "s1?sign=a&b=c" is cut to "s1".
            QVERIFY(field(record, "roomUrl").endsWith(QLatin1String("&id=s1")));
        }
        // The user's steps run whatever the push stream's outcome.
        QCOMPARE(web->requests(QStringLiteral("/user/index/login")).size(), 1);
    }

    // Without a readable INKEUSERINFO the user id is -1, and the room
    // address says so.
    void noUserInCookie_data()
    {
        QTest::addColumn<QString>("cookie");
        // These cookies have no INKEUSERINFO at all, while in the next row it is there but names
        // view_id twice. That one must give -1 too, and not the 7 that a last-key-wins parser
        // would find.
        QTest::newRow("none") << "INKE_UUID=u;Hm_lpvt_1=2;";
        QTest::newRow("a key named twice")
            << QStringLiteral("INKE_UUID=u;INKEUSERINFO=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("{\"view_id\":[1],\"view_id\":7}")))
                   + QLatin1Char(';');
    }
    void noUserInCookie()
    {
        QFETCH(QString, cookie);
        const QString record = InkeLiveStart::run(cookie, QString(), kShort);
        QCOMPARE(web->requests(QStringLiteral("/user/index/login")).at(0).body, QByteArray("uid=-1"));
        // Only the user id is affected; the stream name in the address is still taken from the
        // push stream answer.
        QCOMPARE(field(record, "roomUrl"), web->roomAddress(QStringLiteral("-1"), QStringLiteral("abc123")));
    }

    // A missing portrait gives the default avatar, a missing nick no name.
    void defaultAvatar()
    {
        // The portrait is present but empty and the nick is left out, so one answer covers both
        // cases.
        web->server().setAnswer(QStringLiteral("/Index/index/getPaymentInfoNew"),
                                LYHttpAnswer::make(200, R"({"data":{"user_info":{"portrait":""}}})"));
        const QString record = InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), kShort);
        QCOMPARE(field(record, "iconUrl"), web->origin() + QStringLiteral("/Public/pay/pc/images/default_user.png"));
        QCOMPARE(field(record, "uname"), QString());
        // Incomplete user data must not cost the start its stream.
        QVERIFY(!field(record, "rtmp").isEmpty());
    }

    // Cookies the payment login sets that do not fit are not cut: the start
    // fails.
    void tooManyPaymentCookies()
    {
        // Five cookies with values of 1000 characters each add more than 5000 characters to the
        // list, after an inke_uid that would be usable by itself.
        LYHttpAnswer answer = LYHttpAnswer::make(200, "{}").cookie("inke_uid=700123; Path=/");
        for (int i = 0; i < 5; ++i)
            answer.cookie("big" + QByteArray::number(i) + '=' + QByteArray(1000, 'x') + "; Path=/");
        web->server().setAnswer(QStringLiteral("/user/index/login"), answer);
        const QString record = InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), kShort);
        // The push stream was granted, yet rtmp is empty too: a cookie list that does not fit
        // empties the record instead of giving a stream with a shortened cookie.
        for (const char *key : {"rtmp", "code", "roomUrl", "iconUrl", "uname", "cookie"})
            QCOMPARE(field(record, key), QString());
        // The start ends at the login, so the user data is never asked for with an incomplete
        // cookie.
        QCOMPARE(web->requests(QStringLiteral("/Index/index/getPaymentInfoNew")).size(), 0);
    }

    // Without an open API host nothing is asked and the record is empty.
    void noOpenApiHost()
    {
        // The payment host stays reachable, so a request count of 0 shows that the payment login
        // is skipped too, not just the open API requests.
        writeAddresses(QString(), web->origin());
        const QString record = InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), kShort);
        QCOMPARE(web->server().requestCount(), 0);
        QCOMPARE(field(record, "rtmp"), QString());
        QCOMPARE(field(record, "cookie"), QString());
    }

    // Neither the cookies nor the stream reach the log.
    void logHoldsNoSecrets()
    {
        // The capture has to exist before the start, or the lines logged by run() would not be in
        // its text.
        LYTest::LYLogCapture log;
        InkeLiveStart::run(LYFakeInkeWeb::loginCookieText(), QString(), kShort);
        const QString text = log.text();
        // This line proves that the log was captured and the start got its stream; without it, an
        // empty log would pass the checks that follow.
        QVERIFY(text.contains(QLatin1String("push stream obtained")));
        for (const char *secret : {LYFakeInkeWeb::kApiSession, LYFakeInkeWeb::kLoginInfo, LYFakeInkeWeb::kUuid,
                                   LYFakeInkeWeb::kPayToken, LYFakeInkeWeb::kPaySession, LYFakeInkeWeb::kStream})
            QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }

    // The configured waits, and the real ones by default.
    void waits()
    {
        // Nothing is configured yet, so these are the built-in values in milliseconds. The same
        // calls give 10 and 20 after the settings are written, so configured() must not keep its
        // first result.
        QCOMPARE(InkeLiveStart::Waits::configured().liveStopMs, 6000);
        QCOMPARE(InkeLiveStart::Waits::configured().pushRetryMs, 1000);
        appData->writeServices({}, {{QStringLiteral("inke.liveStopWaitMs"), 10}, {QStringLiteral("inke.pushRetryWaitMs"), 20}});
        QCOMPARE(InkeLiveStart::Waits::configured().liveStopMs, 10);
        QCOMPARE(InkeLiveStart::Waits::configured().pushRetryMs, 20);
    }

    void streamName_data()
    {
        QTest::addColumn<QString>("pullUrl");
        QTest::addColumn<QString>("name");
        QTest::newRow("signed") << "rtmp://h/live/abc123?sign=xyz" << "abc123";
        QTest::newRow("unsigned") << "rtmp://h/live/abc123" << "abc123";
        // Only a query that begins with sign is cut off. Other query text remains part of the
        // name, so "abc?t=1" comes back whole.
        QTest::newRow("other query") << "rtmp://h/live/abc?t=1" << "abc?t=1";
        QTest::newRow("no slash") << "abc?sign=1" << "abc";
        QTest::newRow("empty") << "" << "";
    }
    void streamName()
    {
        QFETCH(QString, pullUrl);
        QFETCH(QString, name);
        QCOMPARE(InkeLiveStart::streamNameOf(pullUrl), name);
    }

    // INKEUSERINFO by its name only, decoded whole however long.
    void userInfo_data()
    {
        // Each of these characters takes three bytes in UTF-8 and each byte three characters when
        // percent-encoded, so 3000 characters become 27000 in the cookie. A fixed buffer or a cut
        // in the middle would change the nick.
        const QString longNick(3000, QChar(0x6620));
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<QString>("userInfo");
        QTest::newRow("among others") << "a=1;INKEUSERINFO=%7B%22view_id%22%3A7%7D;b=2;" << "{\"view_id\":7}";
        // Blanks around both the name and the value are dropped before decoding, which leaves
        // "{}".
        QTest::newRow("first, blanks") << " INKEUSERINFO = %7B%7D ; b=2" << "{}";
        QTest::newRow("last, no semicolon") << "a=1;INKEUSERINFO=x%20y" << "x y";
        // The name has to match as a whole. A plain text search would find INKEUSERINFO inside
        // both of these longer names.
        QTest::newRow("a longer name") << "XINKEUSERINFO=1;INKEUSERINFOX=2;" << "";
        QTest::newRow("absent") << "a=1;" << "";
        QTest::newRow("long") << QStringLiteral("INKEUSERINFO=") + QString::fromLatin1(QUrl::toPercentEncoding(longNick))
                              << longNick;
    }
    void userInfo()
    {
        QFETCH(QString, cookie);
        QFETCH(QString, userInfo);
        QCOMPARE(InkeLiveStart::userInfoOf(cookie), userInfo);
    }

    // Name and value of each line from inke_uid on; never a line's other fields.
    void listedCookies_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("extended");
        // Each line is in the Netscape cookie file layout: seven fields parted by tabs, the name
        // sixth and the value seventh. Here a semicolon ends each line.
        const QString sess = QStringLiteral(".pay.example\tTRUE\t/\tFALSE\t0\tPHPSESSID\ts1;");
        // The #HttpOnly_ prefix marks a cookie and not a comment, so a reader that skipped lines
        // starting with "#" would lose inke_uid.
        const QString uid = QStringLiteral("#HttpOnly_pay.example\tFALSE\t/\tTRUE\t1924992000\tinke_uid\t77;");
        // The value itself holds an equals sign and must come through whole, as "inke_token=t=1;".
        const QString token = QStringLiteral("pay.example\tFALSE\t/x\tFALSE\t0\tinke_token\tt=1;");
        // PHPSESSID stands before inke_uid in the list and is left out; inke_token stands after it
        // and is taken. Without an inke_uid line, as in the next row, nothing is added.
        QTest::newRow("from inke_uid on") << "a=1;" << sess + uid + token << "a=1;inke_uid=77;inke_token=t=1;";
        QTest::newRow("no inke_uid") << "a=1;" << sess + token << "a=1;";
        QTest::newRow("empty list") << "a=1;" << QString() << "a=1;";
        // A semicolon is put in first when the cookie lacks its last one; otherwise the result
        // would read "a=1inke_uid=77;". An empty cookie gets none.
        QTest::newRow("cookie without end") << "a=1" << uid << "a=1;inke_uid=77;";
        QTest::newRow("empty cookie") << "" << uid << "inke_uid=77;";
        // The line "inke_uid" has the right text but not the fields of a cookie line, so it
        // neither adds anything nor disturbs the full line after it.
        QTest::newRow("short line skipped") << "" << QStringLiteral("inke_uid;") + uid << "inke_uid=77;";
    }
    void listedCookies()
    {
        QFETCH(QString, cookie);
        QFETCH(QString, list);
        QFETCH(QString, extended);
        QCOMPARE(InkeLiveStart::withListedCookies(cookie, list), extended);
    }

    // The worker: one record per start, in order, on its own thread; a
    // start asked for while one runs follows it with its own values.
    void workerRunsEachStart()
    {
        // The worker is given no waits by the test, so the configured ones apply. At the default
        // of 6000 ms the two stops alone would take 12 seconds.
        appData->writeServices({}, {{QStringLiteral("inke.liveStopWaitMs"), 50}});
        LYTest::LYCallbackRecords records;
        {
            InkeLive live(records.callback());
            // A live status makes each start stop the broadcast first, which keeps the first start
            // busy for a while and leaves one live_stop per start to count at the end.
            web->setLiveStatus(1);
            live.startLive(LYFakeInkeWeb::loginCookieText(), QStringLiteral("一"), QStringLiteral("-1"));
            live.startLive(LYFakeInkeWeb::loginCookieText(), QStringLiteral("二"), QStringLiteral("-1"));
            // Both records must be in before the block ends, since leaving it destroys the worker.
            // The records object is declared outside and outlives it.
            QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 60000);
        }
        // The title is read from the nested extra object, which tells the two otherwise equal
        // records apart and so shows their order.
        const auto roomName = [&records](int i) {
            return records.json(i).value(QStringLiteral("extra")).toObject().value(QStringLiteral("roomName")).toString();
        };
        QCOMPARE(roomName(0), QStringLiteral("一"));
        QCOMPARE(roomName(1), QStringLiteral("二"));
        QVERIFY(records.thread(0) != QThread::currentThread());
        // Two stops mean that the second start ran all its steps anew instead of being merged with
        // the first.
        QCOMPARE(web->requests(QStringLiteral("/stream/live_stop")).size(), 2);
    }
};

LY_TEST_MAIN_CORE(TestInkeLive)
#include "tst_InkeLive.moc"
