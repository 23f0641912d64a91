// What the room look-ups read out of the platform's answers, and where the
// plug-in's addresses come from.
#include "BilibiliRoomLookup.h"
#include "BilibiliWeb.h"
#include "LYServiceConfig.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

using Settings = QList<QPair<QString, QString>>;
// Lets addColumn and QFETCH carry the list through QVariant. The alias is needed because the bare
// comma in QPair<QString, QString> would split the macro's single argument.
Q_DECLARE_METATYPE(Settings)

class TestBilibiliRoomLookup : public QObject
{
    Q_OBJECT
private slots:
    // The rows expect whatever follows the last slash, or the whole text when there is none, so a
    // trailing slash leaves nothing rather than 5440.
    void roomNumber_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("number");
        QTest::newRow("address") << "https://live.bilibili.com/5440" << "5440";
        QTest::newRow("bare number") << "5440" << "5440";
        QTest::newRow("trailing slash") << "https://live.bilibili.com/5440/" << "";
        QTest::newRow("empty") << "" << "";
    }
    void roomNumber()
    {
        QFETCH(QString, room);
        QFETCH(QString, number);
        QCOMPARE(BilibiliRoomLookup::roomNumber(room), number);
    }

    // An id of 0 stands for no usable answer, so a reply that is broken, lacks the id or names one
    // below 1 expects the same 0.
    void roomId_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<qint64>("id");
        // Both ids are present here, and room_id 1029 has to win over short_id 5440.
        QTest::newRow("number") << "{\"code\":0,\"data\":{\"room_id\":1029,\"short_id\":5440}}" << qint64(1029);
        QTest::newRow("text") << "{\"code\":0,\"data\":{\"room_id\":\"1029\"}}" << qint64(1029);
        // 4294967296 is 2^32: an id cut to 32 bits would come out as 0 and look like a refusal.
        QTest::newRow("beyond 32 bits") << "{\"data\":{\"room_id\":4294967296}}" << qint64(4294967296LL);
        QTest::newRow("missing") << "{\"code\":-1,\"msg\":\"x\",\"data\":{}}" << qint64(0);
        QTest::newRow("data an array") << "{\"code\":-1,\"data\":[]}" << qint64(0);
        QTest::newRow("zero") << "{\"data\":{\"room_id\":0}}" << qint64(0);
        QTest::newRow("negative") << "{\"data\":{\"room_id\":-5}}" << qint64(0);
        // Unescaped, the text is 1029,"uid":1. The whole text has to be a number; reading just its
        // leading digits would give 1029.
        QTest::newRow("text with more") << "{\"data\":{\"room_id\":\"1029,\\\"uid\\\":1\"}}" << qint64(0);
        QTest::newRow("not JSON") << "<html>busy</html>" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void roomId()
    {
        QFETCH(QString, reply);
        QFETCH(qint64, id);
        QCOMPARE(BilibiliRoomLookup::roomIdOf(reply), id);
    }

    // The player answer is outside input: only a bare host and a port
    // 1-65535 are taken.
    void chatServer_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("host"); // empty: refused
        QTest::addColumn<int>("port");
        // Puts a server and a port between neighbouring tags with no root element around them, so
        // the look-up has to find its two tags inside a fragment.
        const auto tags = [](const char *server, const char *port) {
            return QStringLiteral("<chatid>1029</chatid><server>%1</server><dm_port>%2</dm_port><state>LIVE</state>")
                .arg(QLatin1String(server), QLatin1String(port));
        };
        QTest::newRow("host name") << tags("livecmt-2.bilibili.com", "788") << "livecmt-2.bilibili.com" << 788;
        QTest::newRow("address") << tags("127.0.0.1", "2243") << "127.0.0.1" << 2243;
        // Host and port both come from the first pair; taking the last port would join a.example
        // with 2.
        QTest::newRow("first of two") << tags("a.example", "1") + tags("b.example", "2") << "a.example" << 1;
        QTest::newRow("no server") << "<dm_port>788</dm_port>" << "" << 0;
        QTest::newRow("no port") << "<server>a.example</server>" << "" << 0;
        QTest::newRow("port 0") << tags("a.example", "0") << "" << 0;
        QTest::newRow("port 65536") << tags("a.example", "65536") << "" << 0;
        QTest::newRow("port not digits") << tags("a.example", "78x") << "" << 0;
        QTest::newRow("host with a path") << tags("a.example/chat", "788") << "" << 0;
        QTest::newRow("host with a port") << tags("a.example:80", "788") << "" << 0;
        QTest::newRow("host with a user") << tags("me@a.example", "788") << "" << 0;
        QTest::newRow("host with a blank") << tags("a.example ", "788") << "" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }
    void chatServer()
    {
        QFETCH(QString, reply);
        QFETCH(QString, host);
        QFETCH(int, port);
        const Rara::LYChatServerAddress address = BilibiliRoomLookup::chatServerOf(reply);
        // An empty expected host doubles as the sign of a refusal. A refused address must also
        // give back an empty host and port 0, so the good port 788 beside a bad host is not kept.
        QCOMPARE(address.isValid(), !host.isEmpty());
        QCOMPARE(address.host(), host);
        QCOMPARE(int(address.port()), port);
    }

    // The plug-in brings its defaults; a setting's scheme, host and port are
    // used, its path is not.
    void addresses_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("liveRoot");
        QTest::addColumn<QString>("mainRoot");
        QTest::addColumn<QString>("siteDomain");
        QTest::newRow("defaults: the main site only") << Settings() << "" << "" << "https://www.bilibili.com/" << "";
        // The path /x/y is dropped, leaving the host and port 8080 followed by the asked
        // /i/api/liveinfo. Roots end in one slash whether the setting has it or not, and for the
        // site domain the account host loses its port and its passport label.
        QTest::newRow("plain http, a path ignored")
            << Settings{{"bilibili.api", "http://127.0.0.1:8080/x/y"},
                                              {"bilibili.live", "http://127.0.0.1:8081"},
                                              {"bilibili.web", "http://127.0.0.1:8082/"},
                                              {"bilibili.account", "http://passport.example.com:8083"}}
            << "http://127.0.0.1:8080/i/api/liveinfo" << "http://127.0.0.1:8081/" << "http://127.0.0.1:8082/"
            << "example.com";
        // A setting that is present but empty differs from a missing one: it switches off even the
        // default of the main root.
        QTest::newRow("empty: none") << Settings{{"bilibili.api", ""}, {"bilibili.live", ""},
                                                                       {"bilibili.web", ""}, {"bilibili.account", ""}}
                                     << "" << "" << "" << "";
        // Schemes such as ftp or ws give no address, and the main root does not fall back to its
        // default.
        QTest::newRow("not http") << Settings{{"bilibili.api", "ftp://127.0.0.1"},
                                                                    {"bilibili.live", "tcp://127.0.0.1:1"},
                                                                    {"bilibili.web", "file:///tmp"},
                                                                    {"bilibili.account", "ws://a.example"}}
                                  << "" << "" << "" << "";
    }
    void addresses()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, api);
        QFETCH(QString, liveRoot);
        QFETCH(QString, mainRoot);
        QFETCH(QString, siteDomain);
        LYTest::LYTempAppData appData;
        // Only a non-empty list is written, which keeps the defaults row, where nothing is set,
        // apart from the row that sets four empty values. It has to happen before the look-ups
        // below.
        if (!settings.isEmpty())
            appData.writeServices(settings);
        QCOMPARE(BilibiliWeb::apiUrl(QStringLiteral("/i/api/liveinfo")), api);
        QCOMPARE(BilibiliWeb::liveRoot(), liveRoot);
        QCOMPARE(BilibiliWeb::mainRoot(), mainRoot);
        QCOMPARE(BilibiliWeb::siteDomain(), siteDomain);
        for (const char *key : {"bilibili.api", "bilibili.live", "bilibili.web", "bilibili.account"})
            QVERIFY(Rara::LYServiceConfig::isKnownAddress(QLatin1String(key)));
    }
};

LY_TEST_MAIN_CORE(TestBilibiliRoomLookup)
#include "tst_BilibiliRoomLookup.moc"
