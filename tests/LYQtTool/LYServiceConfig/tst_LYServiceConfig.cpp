#include "LYServiceConfig.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

using Rara::LYServiceConfig;

class TestLYServiceConfig : public QObject
{
    Q_OBJECT
private slots:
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
        QCOMPARE(LYServiceConfig::address(QStringLiteral("huomao.web")), QString());
        QVERIFY(!LYServiceConfig::url(QStringLiteral("huomao.web")).isValid());
        QCOMPARE(LYServiceConfig::limit(QStringLiteral("http.connectTimeoutMs"), 1234), 50);
    }

    void urlAddsPortOnlyWhenMissing_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("defaultPort");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no port") << "tcp://127.0.0.1" << 8601 << "" << "tcp://127.0.0.1:8601";
        QTest::newRow("own port kept") << "tcp://127.0.0.1:9000" << 8601 << "" << "tcp://127.0.0.1:9000";
        QTest::newRow("path replaced") << "https://h.example:8443/x" << -1 << "/api/y" << "https://h.example:8443/api/y";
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
        QCOMPARE(u.isValid() ? u.toString() : QString(), expected);
    }
};

LY_TEST_MAIN_CORE(TestLYServiceConfig)
#include "tst_LYServiceConfig.moc"
