/*
 * Checks where LYServiceConfig takes service addresses and limits from: a built-in or registered
 * default first, then the services file, whose entry wins even when it is empty. Each test that
 * asks for an address creates an LYTempAppData and, where a file is needed, fills it through
 * writeServices(). Registered keys are shared by the whole process and outlive a test, which is
 * why the registration rows use keys of their own.
 */
#include "LYLogCapture.h"
#include "LYServiceConfig.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

using Rara::LYServiceConfig;

Q_DECLARE_METATYPE(QList<bool>)

class TestLYServiceConfig : public QObject
{
    Q_OBJECT
private slots:
    // No services are written here, so a known key answers with its default and an unknown one
    // with an empty address, which in turn makes an invalid URL. For limits the caller brings the
    // default along: 1234 comes straight back.
    void missingFileTakesDefaults()
    {
        LYTest::LYTempAppData appData;
        QCOMPARE(LYServiceConfig::address(QStringLiteral("huomao.web")), QStringLiteral("https://www.huomao.com"));
        QCOMPARE(LYServiceConfig::address(QStringLiteral("no.such.key")), QString());
        QVERIFY(!LYServiceConfig::url(QStringLiteral("no.such.key")).isValid());
        QCOMPARE(LYServiceConfig::limit(QStringLiteral("http.connectTimeoutMs"), 1234), 1234);
    }

    void fileOverridesAndEmptyDisables()
    {
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("huomao.web"), QString()},
                               {QStringLiteral("douyu.chat"), QStringLiteral("tcp://127.0.0.1")},
                               {QStringLiteral("douyu.api"), QStringLiteral("http://127.0.0.1:8080/base")}},
                              {{QStringLiteral("http.connectTimeoutMs"), 50}});
        // An empty entry is not the same as an absent one. It hides the default seen in the
        // previous test, so the address is empty and the URL invalid.
        QCOMPARE(LYServiceConfig::address(QStringLiteral("huomao.web")), QString());
        QVERIFY(!LYServiceConfig::url(QStringLiteral("huomao.web")).isValid());
        QCOMPARE(LYServiceConfig::limit(QStringLiteral("http.connectTimeoutMs"), 1234), 50);
    }

    // The library carries the defaults of the keys it uses itself; the
    // platforms' keys come with their plug-ins.
    void libraryKnowsItsOwnKeysOnly()
    {
        QStringList known;
        // The registration rows add keys that start with "t." and these stay for the life of the
        // process. Leaving them out makes the result independent of the order in which the slots
        // run.
        for (const QString &key : LYServiceConfig::knownAddressKeys())
            if (!key.startsWith(QLatin1String("t.")))
                known << key;
        QCOMPARE(known, (QStringList{QStringLiteral("giftlist.api"), QStringLiteral("huomao.web"),
                                     QStringLiteral("ipecho.api"), QStringLiteral("speedtest.page"),
                                     QStringLiteral("support.email")}));
        LYTest::LYTempAppData appData;
        // This key belongs to a plug-in that has not registered it in this program, so it has no
        // default.
        QCOMPARE(LYServiceConfig::address(QStringLiteral("douyu.web")), QString());
    }

    // Each row its own key: the registry lives as long as the process.
    void registration_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("defaults"); // registered in this order
        // One answer for each entry of defaults, in the same order; the two lists of a row must
        // have the same length.
        QTest::addColumn<QList<bool>>("accepted");
        QTest::addColumn<QString>("kept");         // the key's default afterwards
        QTest::newRow("a new key") << QStringLiteral("t.new") << QStringList{QStringLiteral("https://a.example")}
                                   << QList<bool>{true} << QStringLiteral("https://a.example");
        QTest::newRow("a new key without a public address")
            << QStringLiteral("t.none") << QStringList{QString()} << QList<bool>{true} << QString();
        QTest::newRow("again with the same default")
            << QStringLiteral("t.same") << QStringList{QStringLiteral("https://a.example"), QStringLiteral("https://a.example")}
            << QList<bool>{true, true} << QStringLiteral("https://a.example");
        // The first default stays. The second call is refused and leaves the registry as it was,
        // so loading order decides between two rivals.
        QTest::newRow("again with another default")
            << QStringLiteral("t.other") << QStringList{QStringLiteral("https://a.example"), QStringLiteral("https://b.example")}
            << QList<bool>{true, false} << QStringLiteral("https://a.example");
        QTest::newRow("an empty default does not replace one")
            << QStringLiteral("t.emptied") << QStringList{QStringLiteral("https://a.example"), QString()}
            << QList<bool>{true, false} << QStringLiteral("https://a.example");
        // The library's own default for this key is empty, so registering an empty one repeats it
        // and is accepted.
        QTest::newRow("a library key with its own default")
            << QStringLiteral("giftlist.api") << QStringList{QString()} << QList<bool>{true} << QString();
        QTest::newRow("a library key with another default")
            << QStringLiteral("huomao.web") << QStringList{QStringLiteral("https://elsewhere.example")}
            << QList<bool>{false} << QStringLiteral("https://www.huomao.com");
        // An empty key is refused and does not become known, unlike the refused keys above, which
        // were known before.
        QTest::newRow("no name") << QString() << QStringList{QStringLiteral("https://a.example")} << QList<bool>{false}
                                 << QString();
    }
    void registration()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, defaults);
        QFETCH(QList<bool>, accepted);
        QFETCH(QString, kept);
        LYTest::LYTempAppData appData;
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardAllButDebug);

        QList<bool> results;
        for (const QString &d : defaults)
            results << LYServiceConfig::registerAddress(key, d);
        QCOMPARE(results, accepted);
        // A refused key is still known, because an earlier registration or the library itself had
        // put it there.
        QCOMPARE(LYServiceConfig::isKnownAddress(key), !key.isEmpty());
        QCOMPARE(LYServiceConfig::defaultAddress(key), kept);
        QCOMPARE(LYServiceConfig::address(key), kept);
        // A refusal is told, naming the key.
        QCOMPARE(log.count(QStringLiteral("services.ini")) > 0, accepted.contains(false));
        // The check is skipped for the empty key, since every text contains the empty string.
        if (!key.isEmpty() && accepted.contains(false))
            QVERIFY2(log.text().contains(key), qPrintable(log.text()));
        // Without a key there is no file entry to write, so the rest does not apply.
        if (key.isEmpty())
            return;

        // The file still decides: a value replaces the default, an empty one
        // switches the service off.
        appData.writeServices({{key, QStringLiteral("http://127.0.0.1:8080")}});
        // Two files are written one after the other in the same test, so address() must follow the
        // latest content and not hold on to what it read first.
        QCOMPARE(LYServiceConfig::address(key), QStringLiteral("http://127.0.0.1:8080"));
        appData.writeServices({{key, QString()}});
        QCOMPARE(LYServiceConfig::address(key), QString());
    }

    void urlAddsPortOnlyWhenMissing_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("defaultPort");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The default port fills a gap: 8601 is added here, while the 9000 of the next row stays
        // as the file gives it.
        QTest::newRow("no port") << "tcp://127.0.0.1" << 8601 << "" << "tcp://127.0.0.1:8601";
        QTest::newRow("own port kept") << "tcp://127.0.0.1:9000" << 8601 << "" << "tcp://127.0.0.1:9000";
        // The path passed in replaces /x from the file and is not appended to it. The port 8443 is
        // the file's own, and -1 adds none.
        QTest::newRow("path replaced") << "https://h.example:8443/x" << -1 << "/api/y" << "https://h.example:8443/api/y";
        // Without a scheme the setting is no usable address, and the default port does not rescue
        // it.
        QTest::newRow("no scheme") << "127.0.0.1" << 80 << "" << "";
    }
    void urlAddsPortOnlyWhenMissing()
    {
        QFETCH(QString, setting);
        QFETCH(int, defaultPort);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        LYTest::LYTempAppData appData;
        appData.writeServices({{QStringLiteral("k"), setting}});
        const QUrl u = LYServiceConfig::url(QStringLiteral("k"), defaultPort, path);
        // An invalid URL is turned into an empty text so that one column can express both
        // outcomes.
        QCOMPARE(u.isValid() ? u.toString() : QString(), expected);
    }
};

LY_TEST_MAIN_CORE(TestLYServiceConfig)
#include "tst_LYServiceConfig.moc"
