/*
 * Checks LYRegistryStore, which keeps named values under keys in one UTF-8 ini file. Before a test
 * function or data row runs, init() points DEVERUV_REGISTRY at a path of its own whose folder does
 * not exist yet, so the tests never touch the user's file. They then write through one store
 * object and read through another, or go to the file's bytes directly where the format matters.
 */
#include "platform/LYRegistryStore.h"
#include "LYTestFiles.h"
#include "LYTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace Rara;

namespace {

// Sets an environment variable for one test function.
class EnvValue
{
public:
    // A null value removes the variable, while an empty but non-null one sets it to empty. The old
    // state is saved in the initializer list, before the body changes anything.
    EnvValue(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // qgetenv gives an empty array for an unset variable as well, so m_had decides between
    // restoring an empty value and removing the variable.
    ~EnvValue()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};


} // namespace

class tst_LYRegistryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void filePath_data();
    void filePath();
    void roundTrip_data();
    void roundTrip();
    void missingFileReadsEmpty();
    void readsAnInstallerWrittenFile();
    void clearEmptiesOnlyItsKey();
    void unwritableFileIsReported();

private:
    QTemporaryDir m_tmp;
    QString m_file;
    std::unique_ptr<EnvValue> m_env;
};

void tst_LYRegistryStore::init()
{
    m_file = m_tmp.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction()) + "/sub/registry.ini";
    // The rows of one data-driven test share a function name and hence a path, so what the
    // previous row left is removed first.
    QDir(QFileInfo(m_file).absolutePath()).removeRecursively();
    m_env.reset(); // restores the previous value before the next is set
    // Without the reset above, the new object would save the previous test's path as the old
    // value, and the outgoing object's destructor would then undo the new setting.
    m_env = std::make_unique<EnvValue>("DEVERUV_REGISTRY", QFile::encodeName(m_file));
}

void tst_LYRegistryStore::filePath_data()
{
    QTest::addColumn<QByteArray>("registry");
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("expected"); // "~" stands for the home folder
    // The expected path also shows the cleaning step: "/srv/x/../reg.ini" becomes "/srv/reg.ini".
    QTest::newRow("setting wins") << QByteArray("/srv/x/../reg.ini") << QByteArray("/cfg") << "/srv/reg.ini";
    QTest::newRow("relative setting ignored") << QByteArray("reg.ini") << QByteArray("/cfg") << "/cfg/Deveruv/registry.ini";
    QTest::newRow("config home") << QByteArray() << QByteArray("/cfg") << "/cfg/Deveruv/registry.ini";
    QTest::newRow("relative config home ignored") << QByteArray() << QByteArray("cfg") << "~/.config/Deveruv/registry.ini";
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << "~/.config/Deveruv/registry.ini";
}

void tst_LYRegistryStore::filePath()
{
    QFETCH(QByteArray, registry);
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);
    // Overrides the value set by init() until the end of this function. A null column really
    // unsets the variable, so the fallback rows are not served by init()'s path.
    EnvValue reg("DEVERUV_REGISTRY", registry);
    EnvValue cfg("XDG_CONFIG_HOME", configHome);
    expected.replace(QLatin1Char('~'), QDir::homePath());
    QCOMPARE(LYRegistryStore::filePath(), expected);
}

void tst_LYRegistryStore::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("path with blanks") << "/opt/Deveruv Live/bin/Deveruv";
    QTest::newRow("chinese") << QString::fromUtf8("/opt/直播助手/bin/Deveruv");
    QTest::newRow("ini syntax") << "a=b; [c] \"d\" \\e #f";
    // An empty value must still count as present: roundTrip() expects contains() to be true for
    // it.
    QTest::newRow("empty") << QString();
}

void tst_LYRegistryStore::roundTrip()
{
    QFETCH(QString, text);
    LYRegistryStore key(LYRegistryStore::uninstallKey());
    QVERIFY(key.setValue("DeveruvPath", text)); // the file's folder is created
    QVERIFY(key.setValue("DisplayVersion", "1.0"));

    // A second object has to see the values while the first is still alive, so nothing may wait
    // for the writer's destruction.
    const LYRegistryStore again(LYRegistryStore::uninstallKey());
    QCOMPARE(again.value("DeveruvPath"), text);
    QVERIFY(again.contains("DeveruvPath"));
    QCOMPARE(again.value("DisplayVersion"), QString("1.0"));
    // Tells an absent name from an empty value: value() returns an empty string for both, and only
    // contains() differs.
    QVERIFY(!again.contains("UninstallString"));
    QCOMPARE(again.value("UninstallString"), QString());
}

void tst_LYRegistryStore::missingFileReadsEmpty()
{
    const LYRegistryStore key(LYRegistryStore::uninstallKey());
    QCOMPARE(key.value("DeveruvPath"), QString());
    QVERIFY(!key.contains("DeveruvPath"));
    QVERIFY(key.names().isEmpty());
    QVERIFY(!QFile::exists(m_file)); // reading creates nothing
}

void tst_LYRegistryStore::readsAnInstallerWrittenFile()
{
    // This test writes the file without the store, so it has to create the folder that init()
    // removed.
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Uninstall.Deveruv]\n"
            "DeveruvPath=/opt/\xe7\x9b\xb4\xe6\x92\xad/bin/Deveruv\n"
            "UninstallString=/opt/Deveruv/DeveruvUninstall\n"
            "DisplayVersion=3.2.1\n");
    f.close();
    const LYRegistryStore key(LYRegistryStore::uninstallKey());
    QCOMPARE(key.value("DeveruvPath"), QString::fromUtf8("/opt/直播/bin/Deveruv"));
    QCOMPARE(key.value("UninstallString"), QString("/opt/Deveruv/DeveruvUninstall"));
    // The names come back sorted: the file has UninstallString before DisplayVersion, the list has
    // it last.
    QCOMPARE(key.names(), QStringList({"DeveruvPath", "DisplayVersion", "UninstallString"}));

    // A value written back keeps the others and the file stays UTF-8 text.
    LYRegistryStore writer(LYRegistryStore::uninstallKey());
    QVERIFY(writer.setValue("DisplayVersionType", QString::fromUtf8("正式版")));
    // Looks at the raw bytes, since reading through value() would hide an escaped form of the
    // non-ASCII text.
    const QByteArray text = LYTest::readFile(m_file);
    QVERIFY(text.contains("DisplayVersionType=\xe6\xad\xa3\xe5\xbc\x8f\xe7\x89\x88"));
    QVERIFY(text.contains("DeveruvPath=/opt/\xe7\x9b\xb4\xe6\x92\xad/bin/Deveruv"));
}

void tst_LYRegistryStore::clearEmptiesOnlyItsKey()
{
    LYRegistryStore key(LYRegistryStore::uninstallKey());
    LYRegistryStore other("Other");
    QVERIFY(key.setValue("DisplayVersion", "1.0"));
    // A nested name, to show that clear() also removes what lies below the key.
    QVERIFY(key.setValue("Sub/Value", "x"));
    QVERIFY(other.setValue("Keep", "k"));

    QVERIFY(key.clear());
    QVERIFY(key.names().isEmpty());
    QCOMPARE(key.value("Sub/Value"), QString());
    QCOMPARE(other.value("Keep"), QString("k"));
    // Clearing a key that was never written counts as success.
    QVERIFY(LYRegistryStore("Missing").clear());
}

void tst_LYRegistryStore::unwritableFileIsReported()
{
    // A folder where the file should be: nothing can be written (root too).
    QVERIFY(QDir().mkpath(m_file));
    LYRegistryStore key(LYRegistryStore::uninstallKey());
    QVERIFY(!key.setValue("DisplayVersion", "1.0"));
    QVERIFY(!LYRegistryStore(QString()).setValue("x", "y"));
}

LY_TEST_MAIN_CORE(tst_LYRegistryStore)
#include "tst_LYRegistryStore.moc"
