/*
 * Links against the shared library the way the main program does and checks its surface from both
 * sides. One test drives the ledger and the two record types, one connects the dialog and the wall
 * through string-based signals and slots, and the last lists the library's dynamic symbols. The
 * tests share no state.
 */
#include "BarrageInfo.h"
#include "GiftInfo.h"
#include "LYDanMuSetting.h"
#include "LYDanMuUI.h"
#include "LYDataBase.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QProcess>
#include <QStandardPaths>

// What the main program links: the ledger and the two records work through
// the shared library, and the library's inner classes stay out of its
// dynamic symbol table.
class TestLYDanMuQiangExports : public QObject
{
    Q_OBJECT
private slots:
    void ledgerWorksThroughTheLibrary()
    {
        // Declared first, so it is destroyed last, after the ledger that works inside it.
        LYTest::LYTempAppData appData;
        LYDataBase ledger;
        QVERIFY(ledger.initDataBase());
        GiftInfo gift;
        gift.userName = QStringLiteral("a");
        BarrageInfo line{QStringLiteral("n"), QStringLiteral("m")};
        QVERIFY(ledger.insertDataBase(QStringLiteral("2024-01-01_00-00-00"), gift.userName, QStringLiteral("g"),
                                      QStringLiteral("2"), QStringLiteral("1.5"), line.name));
        QCOMPARE(ledger.getAmount(), QStringLiteral("2"));
        QCOMPARE(ledger.getPlatform(), QStringLiteral("n"));
    }

    void theMainProgramConnectsTheStatisticsSlotsByName()
    {
        LYTest::LYTempAppData appData;
        LYDanMuSetting setting;
        LYDanMuUI wall;
        // SIGNAL and SLOT texts are looked up at run time; an unknown name yields an invalid
        // connection, which QVERIFY turns into a failure.
        QVERIFY(QObject::connect(&wall, SIGNAL(closeSignals()), &setting, SLOT(hide())));
        QVERIFY(QObject::connect(&setting, SIGNAL(musicChecked(bool, QString)), &wall, SLOT(close())));
        // indexOfSlot compares normalized signatures, hence no blank after the comma; it returns
        // -1 for an unknown slot.
        QVERIFY(setting.metaObject()->indexOfSlot("updateDanMuUICPUAndFPSInfo(QString,QString)") >= 0);
        QVERIFY(setting.metaObject()->indexOfSlot("updateDanMuUIDropped(QString,QString)") >= 0);
        QVERIFY(QMetaObject::invokeMethod(&setting, "updateDanMuUIDropped", Q_ARG(QString, "1"), Q_ARG(QString, "2")));
    }

    void innerClassesAreNotExported()
    {
        const QString nm = QStandardPaths::findExecutable(QStringLiteral("nm"));
        if (nm.isEmpty())
            QSKIP("nm is not installed");
        QProcess p;
        // -D reads the dynamic table, C demangles the names, and --defined-only leaves out
        // imported symbols.
        p.start(nm, {QStringLiteral("-DC"), QStringLiteral("--defined-only"), QStringLiteral(LY_DANMUQIANG_LIBRARY_FILE)});
        QVERIFY(p.waitForFinished(60000));
        const QString symbols = QString::fromUtf8(p.readAllStandardOutput());
        // These must be found first: an empty listing would otherwise pass the absence checks
        // below.
        QVERIFY(symbols.contains(QStringLiteral("LYDataBase::initDataBase")));
        QVERIFY(symbols.contains(QStringLiteral("LYDanMuUI::showDanmuText")));
        QVERIFY(symbols.contains(QStringLiteral("LYDanMuUI::staticMetaObject")));
        QVERIFY(symbols.contains(QStringLiteral("LYDanMuSetting::startLiving")));
        QVERIFY(symbols.contains(QStringLiteral("LYDanMuSetting::updateDanMuUICPUAndFPSInfo")));
        for (const char *hidden : {"LYBaiduTTS", "LYTTSthread", "LYDanMuTTS", "NoblesInfo", "LYLedgerCondition",
                                   "LYWallRecords", "LYSpeechPlayer", "LYDataBase::wallLedger",
                                   "LYGiftAnimation", "GiftFSM", "NoblesFSM", "LYGiftWid", "LYNoblesIntoRoomWid",
                                   "LYDanMuUIGroup", "BtnStatusBar"})
            QVERIFY2(!symbols.contains(QLatin1String(hidden)), hidden);
    }
};

LY_TEST_MAIN(TestLYDanMuQiangExports)
#include "tst_LYDanMuQiangExports.moc"
