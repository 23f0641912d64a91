/*
 * Checks how platform addresses are read and built: the room number taken from an address, the
 * page URL made from what a user typed, and a table of default addresses. The first two are
 * data-driven tables of input and expected text, where an empty result means that there is nothing
 * usable. The last two tests go through the shared service configuration, where a key has to be
 * registered before it is known.
 */
#include "LYPlatformAddress.h"
#include "LYServiceConfig.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

class TestLYPlatformAddress : public QObject
{
    Q_OBJECT

private slots:
    // The room number comes from the address's path only: a host, a port or
    // a query never gives it.
    void roomNumberOf_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("number");
        QTest::newRow("site address") << "https://www.panda.tv/123456" << "123456";
        QTest::newRow("without scheme") << "www.panda.tv/123456?x=1" << "123456";
        QTest::newRow("host is an IP address") << "http://127.0.0.1:8080/371037" << "371037";
        // Without a scheme the text before the first slash is still the host, so neither 127 nor
        // 5000 is taken.
        QTest::newRow("IP host without scheme") << "127.0.0.1:5000/8888" << "8888";
        QTest::newRow("scheme-relative IP host") << "//10.0.0.1/42" << "42";
        QTest::newRow("digits after letters") << "https://www.panda.tv/room/55" << "55";
        QTest::newRow("first of two") << "https://www.panda.tv/12/34" << "12";
        // The 17 digits are cut after the 15th, and the rest is dropped without an error; 15
        // digits always fit a signed 64-bit integer.
        QTest::newRow("up to 15 digits") << "room/12345678901234567" << "123456789012345";
        QTest::newRow("no number") << "https://www.panda.tv/cctv" << "";
        QTest::newRow("IP host and no number") << "http://127.0.0.1/" << "";
        QTest::newRow("IP host and nothing more") << "http://127.0.0.1:8080" << "";
        // The slash before 77 comes after the question mark, so it does not begin a path segment.
        QTest::newRow("number in the query") << "https://www.quanmin.tv/a?room=/77" << "";
        QTest::newRow("number in the fragment") << "http://127.0.0.1/a#/77" << "";
        // The query follows the host directly, so there is no path to search at all.
        QTest::newRow("host, then the query") << "http://127.0.0.1?r=/5" << "";
        QTest::newRow("empty") << "" << "";
    }
    void roomNumberOf()
    {
        QFETCH(QString, address);
        QFETCH(QString, number);
        QCOMPARE(LYPlatformAddress::roomNumberOf(address), number);
    }

    // A room address the user typed without a scheme is fetched with the
    // scheme of the platform's web host; other schemes are never fetched.
    void roomPageUrl_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("url");
        const QString https = QStringLiteral("https://www.site.test");
        const QString http = QStringLiteral("http://127.0.0.1:8080");
        QTest::newRow("http kept") << https << "http://www.site.test/123" << "http://www.site.test/123";
        QTest::newRow("https kept") << http << "https://www.site.test/123?a=1" << "https://www.site.test/123?a=1";
        QTest::newRow("no scheme: the web host's") << https << "www.site.test/123" << "https://www.site.test/123";
        QTest::newRow("no scheme, plain web host") << http << "www.site.test/123" << "http://www.site.test/123";
        // By URL syntax "room.test" could itself be a scheme, as dots are allowed in one. It has
        // to be taken as host and port all the same.
        QTest::newRow("host and port, no scheme") << https << "room.test:81/9" << "https://room.test:81/9";
        QTest::newRow("address and port, no scheme") << https << "127.0.0.1:81/9" << "https://127.0.0.1:81/9";
        QTest::newRow("scheme-relative") << https << "//www.site.test/5" << "https://www.site.test/5";
        QTest::newRow("blanks around") << https << "  www.site.test/5 " << "https://www.site.test/5";
        // With no web address there is no scheme to borrow, so the result is empty and no default
        // scheme is assumed.
        QTest::newRow("no scheme, no web host") << "" << "www.site.test/123" << "";
        QTest::newRow("file") << https << "file:///etc/passwd" << "";
        QTest::newRow("ftp") << https << "ftp://www.site.test/1" << "";
        // This has a colon after a word just like "room.test:81/9", but no port follows it, so it
        // counts as a foreign scheme.
        QTest::newRow("script") << https << "javascript:alert(1)" << "";
        QTest::newRow("no host") << https << "http:///123" << "";
        QTest::newRow("empty") << https << "" << "";
    }
    void roomPageUrl()
    {
        QFETCH(QString, web);
        QFETCH(QString, room);
        LYTest::LYTempAppData appData;
        // Registered with an empty default, so the scheme can come only from the value written
        // next. In the row without a web host that value is empty as well.
        Rara::LYServiceConfig::registerAddress(QStringLiteral("site.web"), QString());
        appData.writeServices({{QStringLiteral("site.web"), web}});
        QTEST(LYPlatformAddress::roomPageUrl(room, QStringLiteral("site.web")), "url");
    }

    // A platform's interface object, a dialog or a worker may be the first to
    // read an address: whichever key it reads through the table, every key
    // of the table has its default from then on.
    void tableRegistersEveryKeyOnFirstRead()
    {
        LYTest::LYTempAppData appData;
        const LYPlatformAddress::Table table{
            {QStringLiteral("table.web"), "https://www.site.test:8443"},
            {QStringLiteral("table.chat"), ""},
            {QStringLiteral("table.ingest"), "rtmp://ingest.site.test"},
        };
        // Building the table registers nothing yet. The "table." keys must stay unused by the
        // other tests, because a key registered earlier in the process would fail this check.
        QVERIFY(!Rara::LYServiceConfig::isKnownAddress(QStringLiteral("table.ingest")));
        // Reads only the chat key; the checks after it look at the two other keys, which must have
        // been registered along with it.
        QCOMPARE(table.key(QStringLiteral("table.chat")), QStringLiteral("table.chat"));
        QCOMPARE(Rara::LYServiceConfig::defaultAddress(QStringLiteral("table.ingest")),
                 QStringLiteral("rtmp://ingest.site.test"));
        QVERIFY(Rara::LYServiceConfig::isKnownAddress(QStringLiteral("table.web")));

        // The port stays in the built URL, and the query is passed without its question mark.
        QCOMPARE(table.url(QStringLiteral("table.web"), QStringLiteral("/room"), QStringLiteral("a=1")),
                 QStringLiteral("https://www.site.test:8443/room?a=1"));
        QCOMPARE(table.siteDomain(QStringLiteral("table.web")), QStringLiteral("site.test"));
        // The caller lists the schemes it accepts, which is how an rtmp address passes here while
        // url() turns the same key down below.
        QCOMPARE(table.endpoint(QStringLiteral("table.ingest"), {"rtmp", "rtmps"}, QStringLiteral("/live")),
                 QStringLiteral("rtmp://ingest.site.test/live"));
        // Not a web host, and a host with no address: no address to build on.
        QCOMPARE(table.url(QStringLiteral("table.ingest"), QStringLiteral("/live")), QString());
        // The chat key is registered but its default is empty, so being known does not mean having
        // an address.
        QCOMPARE(table.endpoint(QStringLiteral("table.chat"), {"ws", "wss"}, QStringLiteral("/")), QString());
        QVERIFY(!table.setting(QStringLiteral("table.chat")).isValid());
    }
};

LY_TEST_MAIN_CORE(TestLYPlatformAddress)

#include "tst_LYPlatformAddress.moc"
