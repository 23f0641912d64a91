/*
 * Checks the text tables of the console and the draw centre: known keys give their text, and
 * unknown ones come back unchanged. The console's table, the centre's and the tool library's are
 * separate singletons, two of them with the same class name in different namespaces, so the tests
 * also make sure that they are not mixed up.
 */
#include "KTCenterTranslation.h"
#include "KTTranslation.h"
#include "LYTestMain.h"
#include "LYTranslation.h"

class TestKTTranslation : public QObject
{
    Q_OBJECT
private slots:
    void lookup_data()
    {
        QTest::addColumn<bool>("console");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("console tips") << true << "LTips" << QStringLiteral("提示");
        QTest::newRow("console parse error") << true << "Josn parse error." << QStringLiteral("数据解析错误，请检查你的网络状态并重启软件。");
        // The blank after the closing quote is part of the text, so trimming the table's entries
        // would fail here.
        QTest::newRow("console gift text keeps its blank") << true << "LAnchorGiftMsg" << QStringLiteral("'%1' 购买了%2张 '彩票' ");
        QTest::newRow("console unknown") << true << "no such key" << "no such key";
        QTest::newRow("console empty") << true << "" << "";
        QTest::newRow("centre year") << false << "LCyear" << QStringLiteral("年");
        QTest::newRow("centre month") << false << "LCmonth" << QStringLiteral("月");
        QTest::newRow("centre day") << false << "LCday" << QStringLiteral("日");
        QTest::newRow("centre camera") << false << "LCPLN" << "Deveruv";
        QTest::newRow("centre wsDisconnect") << false << "wsDisconnect" << QStringLiteral("抱歉，ws服务器连接超时，已断开与主播连接，请关闭软件后重试。");
        // Callers may pass text from the server through the lookup, since what is no key comes out
        // as it went in.
        QTest::newRow("centre server text passes") << false << "e" << "e";
        QTest::newRow("centre empty") << false << "" << "";
    }
    void lookup()
    {
        QFETCH(bool, console);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString text = console ? KTTranslation::instance()->getTranlation(key)
                                     : KTCenter::LYTranslation::instance()->getTranlation(key);
        QCOMPARE(text, expected);
    }

    void tablesHoldTheirEntries()
    {
        // The exact sizes catch an entry lost or added without notice, which the few rows of
        // lookup() would miss. Whoever changes a table on purpose changes the number here too.
        QCOMPARE(KTTranslation::instance()->size(), 35);
        QCOMPARE(KTCenter::LYTranslation::instance()->size(), 67);
    }

    void centreTableIsNotTheToolLibrarys()
    {
        // Same class name, other table: the tool library's knows the wall's texts.
        QCOMPARE(LYTranslation::instance()->getTranlation(QStringLiteral("LYDouyuName")), QStringLiteral("斗鱼"));
        // Getting the key back means that it is not in this table. The next line shows the same
        // the other way round.
        QCOMPARE(KTCenter::LYTranslation::instance()->getTranlation(QStringLiteral("LYDouyuName")), QStringLiteral("LYDouyuName"));
        QCOMPARE(LYTranslation::instance()->getTranlation(QStringLiteral("LCyear")), QStringLiteral("LCyear"));
    }
};

LY_TEST_MAIN_CORE(TestKTTranslation)

#include "tst_KTTranslation.moc"
