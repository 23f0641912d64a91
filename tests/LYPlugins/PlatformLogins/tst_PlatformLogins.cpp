#include "LYCallbackRecords.h"
#include "LYLoginProbe.h"
#include "LYPlatformLogins.h"
#include "LYTempAppData.h"
#include "LYWebTestMain.h"

// What every platform's login dialog must do alike, one row per platform.
class TestPlatformLogins : public QObject
{
    Q_OBJECT

    static void addPlatforms()
    {
        QTest::addColumn<QString>("platform");
        LYTest::forEachPlatformLogin([](const char *name, auto) { QTest::newRow(name) << QString::fromLatin1(name); });
    }

private slots:
    // A platform's slots wired twice would take each cookie and each page
    // load twice (and leave a second network manager behind).
    void cookieAndPageLoadHandledOnce_data() { addPlatforms(); }
    void cookieAndPageLoadHandledOnce()
    {
        QFETCH(QString, platform);
        LYTest::LYTempAppData appData;
        QString difference = QStringLiteral("no such platform");
        LYTest::forEachPlatformLogin([&](const char *name, auto type) {
            if (platform != QLatin1String(name))
                return;
            using Dialog = typename decltype(type)::Dialog;
            LYTest::LYCallbackRecords records;
            LYTest::LYLoginProbe<Dialog> d(records.callback());
            difference = d.handlingDifference();
        });
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

LY_WEB_TEST_MAIN(TestPlatformLogins)
#include "tst_PlatformLogins.moc"
