/*
 * Checks that LYConfig reads without creating its file, that a write through one object is seen by
 * another on the same path, and that non-ASCII text survives a file of ASCII bytes. Each test
 * works in a temporary application data folder of its own. The last test separates debugIniPath(),
 * which follows the current folder, from the shared debugConfig() object, which keeps the path it
 * was made with.
 */
#include "LYConfig.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QFile>
#include <QProcess>

using Rara::LYConfig;

class TestLYConfig : public QObject
{
    Q_OBJECT
private slots:
    void readingMissingFileCreatesNothing()
    {
        LYTest::LYTempAppData appData;
        const QString path = appData.path() + QStringLiteral("/none.ini");
        LYConfig config(path);
        QCOMPARE(config.getConfigStr(QStringLiteral("G"), QStringLiteral("k")), QString());
        QVERIFY(!QFile::exists(path));
    }

    void writeCreatesKeepsAndReplaces()
    {
        LYTest::LYTempAppData appData;
        const QString path = appData.path() + QStringLiteral("/sub/c.ini");
        // The test makes the folder itself; only the file is left for the first write to create.
        QDir().mkpath(appData.path() + QStringLiteral("/sub"));
        LYConfig config(path);
        config.setConfigStr(QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("1"));
        QVERIFY(QFile::exists(path));
        config.setConfigStr(QStringLiteral("G"), QStringLiteral("b"), QStringLiteral("2"));
        config.setConfigStr(QStringLiteral("H"), QStringLiteral("a"), QStringLiteral("x"));
        // Replaces G/a after other keys and a second group exist, so the reads below show that the
        // neighbours were kept.
        config.setConfigStr(QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("3"));
        // A second object on the same file sees every write.
        LYConfig other(path);
        QCOMPARE(other.getConfigStr(QStringLiteral("G"), QStringLiteral("a")), QStringLiteral("3"));
        QCOMPARE(other.getConfigStr(QStringLiteral("G"), QStringLiteral("b")), QStringLiteral("2"));
        QCOMPARE(other.getConfigStr(QStringLiteral("H"), QStringLiteral("a")), QStringLiteral("x"));
        // Key b exists in G only, so a lookup that ignored the group would return "2" here.
        QCOMPARE(other.getConfigStr(QStringLiteral("H"), QStringLiteral("b")), QString());
    }

    void nonAsciiRoundTripsAndIsEscapedOnDisk()
    {
        LYTest::LYTempAppData appData;
        const QString path = appData.path() + QStringLiteral("/c.ini");
        const QString value = QStringLiteral("弹幕墙 ✓ true");
        // Both objects are temporaries, so the value has to reach the file and be read from there;
        // nothing can be left in a shared object.
        LYConfig(path).setConfigStr(QStringLiteral("DanMu"), QStringLiteral("title"), value);
        QCOMPARE(LYConfig(path).getConfigStr(QStringLiteral("DanMu"), QStringLiteral("title")), value);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Read as raw bytes and checked below as unsigned char: where char is signed, a byte above
        // 0x7F is negative and would pass the comparison.
        const QByteArray raw = f.readAll();
        // Stored with the INI escapes, so the file stays ASCII.
        for (char c : raw)
            QVERIFY(static_cast<unsigned char>(c) < 0x80);
    }

    void debugIniFollowsAppData()
    {
        LYTest::LYTempAppData appData;
        QCOMPARE(Rara::debugIniPath(), appData.path() + QStringLiteral("/Deveruv/debug.ini"));
        // The library's own object was made at load time, on CTest's folder.
        QCOMPARE(Rara::debugConfig().path(),
                 QString::fromLocal8Bit(qgetenv("LY_TEST_APPDATA")) + QStringLiteral("/Deveruv/debug.ini"));
    }
};

LY_TEST_MAIN_CORE(TestLYConfig)
#include "tst_LYConfig.moc"
