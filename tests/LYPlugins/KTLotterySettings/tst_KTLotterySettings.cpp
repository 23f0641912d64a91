/*
 * Checks how the lottery programs read their launch argument, settings and service addresses, and
 * how they hold a single instance and wait without blocking events. Slots ending in _data fill a
 * table, and QTest runs the slot of the same name once for each row. Tests that depend on settings
 * create a LYTempAppData before the first lookup, because the config path is derived from its
 * directory. Endpoint tests write their service entries through that object first, then ask
 * LotteryServices for the URL.
 */
#include "LaunchArgument.h"
#include "LotteryConfig.h"
#include "LotteryRuntime.h"
#include "LotteryServices.h"
#include "LYConfig.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"
#include "platform/LYInstanceLock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstring>

class TestKTLotterySettings : public QObject
{
    Q_OBJECT
private slots:
    void settingsFileFollowsAppData()
    {
        LYTest::LYTempAppData appData;
        QCOMPARE(LotteryConfig::path(), appData.path() + QStringLiteral("/DeveruvLottery/config.ini"));
    }

    // writeKey tells an absent key from one stored empty, which value alone can't express; both
    // must fall back to "lottery". Other values come back unchanged, so "Lottery" isn't folded to
    // lower case.
    void environment_data()
    {
        QTest::addColumn<bool>("writeKey");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << false << QString() << "lottery";
        QTest::newRow("empty") << true << QString() << "lottery";
        QTest::newRow("production") << true << "lottery" << "lottery";
        QTest::newRow("test") << true << "test" << "test";
        QTest::newRow("case kept") << true << "Lottery" << "Lottery";
    }
    void environment()
    {
        QFETCH(bool, writeKey);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        LYTest::LYTempAppData appData;
        if (writeKey)
            Rara::LYConfig(LotteryConfig::path()).setConfigStr(QStringLiteral("ENV"), QStringLiteral("env"), value);
        QCOMPARE(LotteryConfig::environment(), expected);
    }

    // An argument is the base64 form of a JSON object, and value() gives a text only for string
    // members: {"id":7} reads as empty. "hello" decodes without trouble but isn't JSON, while
    // "%%%!!" has nothing from the base64 alphabet. All these failures give an empty string, just
    // like a missing key.
    void launchArgument_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray user = QByteArray(R"({"id":"7","username":"u1","password":"p w","token":"t+k","nickname":"张三","winid":"1234"})").toBase64();
        QTest::newRow("id") << user << "id" << "7";
        QTest::newRow("chinese nickname") << user << "nickname" << QStringLiteral("张三");
        QTest::newRow("token") << user << "token" << "t+k";
        QTest::newRow("missing key") << user << "booth" << "";
        // Line breaks and other characters outside the alphabet are skipped.
        QByteArray broken = user;
        // Offset 10 falls inside a group of four base64 characters, and the password lies beyond
        // it. Reading "p w" therefore proves that decoding went on past the three inserted bytes
        // without losing its alignment.
        broken.insert(10, "\r\n*");
        QTest::newRow("skipped characters") << broken << "password" << "p w";
        QTest::newRow("number reads empty") << QByteArray(R"({"id":7})").toBase64() << "id" << "";
        QTest::newRow("not json") << QByteArray("hello").toBase64() << "id" << "";
        QTest::newRow("garbage") << QByteArray("%%%!!") << "id" << "";
        QTest::newRow("empty") << QByteArray() << "token" << "";
    }
    void launchArgument()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(LaunchArgument(LaunchArgument::decode(argument)).value(key), expected);
    }

    // The argument is overwritten in the caller's own buffer, so argv must point at writable
    // memory that outlives the call; QByteArray::data() provides that here. The length has to be
    // taken beforehand, since secret itself is changed.
    void commandLineArgumentIsBlankedOnceDecoded()
    {
        QByteArray program("KTLotteryCenter");
        QByteArray secret = QByteArray(R"({"password":"pw","token":"tok"})").toBase64();
        const int length = secret.size();
        char *argv[] = {program.data(), secret.data(), nullptr};
        const LaunchArgument arg = LaunchArgument::takeFromCommandLine(2, argv);
        QCOMPARE(arg.password(), QStringLiteral("pw"));
        QCOMPARE(arg.token(), QStringLiteral("tok"));
        // strlen finds the old length only if no NUL was written early, so blanking must fill the
        // text rather than cut it short.
        QCOMPARE(int(std::strlen(argv[1])), length);
        QCOMPARE(QByteArray(argv[1]), QByteArray(length, 'x'));

        // With argc 1 there is no argument to take, and the result must be empty.
        char *alone[] = {program.data(), nullptr};
        QVERIFY(LaunchArgument::takeFromCommandLine(1, alone).isEmpty());
    }

    void lotteryEndpoint_data()
    {
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        // The enum travels through the table as int, which needs no metatype registration, and is
        // cast back in the test.
        const int console = int(LotteryProgram::Console);
        const int centre = int(LotteryProgram::Centre);
        QTest::newRow("console production") << console << "lottery" << "abc" << "ws://console.example:9001/?token=abc";
        QTest::newRow("centre production") << centre << "" << "abc" << "wss://centre.example:9001/?token=abc";
        QTest::newRow("console test env") << console << "test" << "abc" << "ws://test.lottery.example:9001/?token=abc";
        QTest::newRow("centre test env") << centre << "test" << "abc" << "ws://test.lottery.example:9001/?token=abc";
        QTest::newRow("no token") << console << "lottery" << "" << "ws://console.example:9001/?token=";
        QTest::newRow("token encoded") << console << "lottery" << "a&b=c d" << "ws://console.example:9001/?token=a%26b%3Dc%20d";
    }
    void lotteryEndpoint()
    {
        QFETCH(int, program);
        QFETCH(QString, env);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        LYTest::LYTempAppData appData;
        appData.writeServices({{LotteryServices::consoleKey(), QStringLiteral("ws://console.example")},
                               {LotteryServices::centreKey(), QStringLiteral("wss://centre.example")},
                               {LotteryServices::domainKey(), QStringLiteral("ws://lottery.example")}});
        QString error;
        const QUrl url = LotteryServices::lotteryEndpoint(LotteryProgram(program), env, token, &error);
        // FullyEncoded matters for the token row: the default form of toString() would show %20 as
        // a space and the comparison would fail.
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        QVERIFY(error.isEmpty());
        QVERIFY(!LotteryServices::loggable(url).contains(QLatin1String("token")));
    }

    // An explicit port wins over the default 9001, and wss is not turned into ws.
    void endpointKeepsTheSettingsPortAndScheme()
    {
        LYTest::LYTempAppData appData;
        appData.writeServices({{LotteryServices::consoleKey(), QStringLiteral("wss://127.0.0.1:4567")}});
        QCOMPARE(LotteryServices::lotteryEndpoint(LotteryProgram::Console, QString(), QStringLiteral("t")).toString(),
                 QStringLiteral("wss://127.0.0.1:4567/?token=t"));
    }

    // Each value is unusable in its own way: nothing set, no scheme, or a scheme other than ws and
    // wss. The URL must then be invalid and the error must name the settings key to correct.
    void unsetEndpointIsAClearError_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("no scheme") << "console.example";
        QTest::newRow("http") << "http://console.example";
    }
    void unsetEndpointIsAClearError()
    {
        QFETCH(QString, value);
        LYTest::LYTempAppData appData;
        appData.writeServices({{LotteryServices::consoleKey(), value}});
        QString error;
        QVERIFY(!LotteryServices::lotteryEndpoint(LotteryProgram::Console, QStringLiteral("lottery"), QStringLiteral("t"), &error).isValid());
        QVERIFY2(error.contains(LotteryServices::consoleKey()), qPrintable(error));
    }

    // The default port here is 8080, and the path from the setting is kept ahead of the svc and
    // cmd query. The second write empties the same key, and the next lookup must reflect that with
    // an invalid URL.
    void businessUrl()
    {
        LYTest::LYTempAppData appData;
        appData.writeServices({{LotteryServices::businessKey(), QStringLiteral("http://sxb.example/index.php")}});
        QCOMPARE(LotteryServices::businessUrl(QStringLiteral("account"), QStringLiteral("login")).toString(),
                 QStringLiteral("http://sxb.example:8080/index.php?svc=account&cmd=login"));
        appData.writeServices({{LotteryServices::businessKey(), QString()}});
        QString error;
        QVERIFY(!LotteryServices::businessUrl(QStringLiteral("a"), QStringLiteral("b"), &error).isValid());
        QVERIFY(error.contains(LotteryServices::businessKey()));
    }

    // A claim lasts as long as the returned pointer, so first has to stay in a variable while the
    // second attempt is refused. Resetting it releases the key, and the same program can claim it
    // again.
    void singleInstance()
    {
        LYTest::LYTempAppData appData;
        auto first = LotteryRuntime::claimSingleInstance(LotteryProgram::Console);
        QVERIFY(first);
        QVERIFY(!LotteryRuntime::claimSingleInstance(LotteryProgram::Console));
        // The other program has a key of its own.
        QVERIFY(LotteryRuntime::claimSingleInstance(LotteryProgram::Centre));
        first.reset();
        QVERIFY(LotteryRuntime::claimSingleInstance(LotteryProgram::Console));
    }

    // A zero timer fires only when an event loop runs, so fired proves that events were handled
    // during the wait. The clock proves that handling them didn't end the wait before 250 ms.
    void waitProcessingEventsKeepsEventsTurning()
    {
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        LotteryRuntime::waitProcessingEvents(250);
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(fired);
    }
};

LY_TEST_MAIN_CORE(TestKTLotterySettings)

#include "tst_KTLotterySettings.moc"
