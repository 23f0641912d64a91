// The folders the programs make under app-data are the user's to write in
// alone, whatever the umask: another user who may write in one may move
// what is in it away and put things of its own in their place.

#include "LYConfig.h"
#include "LYTempAppData.h"
#include "LYUmask.h"
#include "LYTestMain.h"
#include "platform/LYAppDataFolder.h"
#include "platform/LYInstanceLock.h"
#include "platform/LYLocalPipe.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

QString modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QString::number(st.st_mode & 07777, 8);
}

// An environment variable unset while the object lives.
class LYUnsetEnv
{
public:
    explicit LYUnsetEnv(const char *name)
        : m_name(name), m_value(qgetenv(name)), m_was(qEnvironmentVariableIsSet(name))
    {
        qunsetenv(name);
    }
    ~LYUnsetEnv()
    {
        if (m_was)
            qputenv(m_name, m_value);
    }
    LYUnsetEnv(const LYUnsetEnv &) = delete;
    LYUnsetEnv &operator=(const LYUnsetEnv &) = delete;

private:
    const char *m_name;
    QByteArray m_value;
    bool m_was;
};

// What each part of the tool library that makes a folder under app-data
// makes there, relative to it: writes a setting, takes an instance lock,
// finds the local pipes' folder.
QStringList makeFoldersBy(const QString &caller)
{
    if (caller == "settings") {
        Rara::LYConfig(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/config.ini")))
            .setConfigStr(QStringLiteral("G"), QStringLiteral("k"), QStringLiteral("v"));
        return {QStringLiteral("Deveruv")};
    }
    if (caller == "lock") {
        Rara::LYInstanceLock lock(QStringLiteral("app-data-folder-test"));
        if (!lock.tryLock())
            return {};
        return {QStringLiteral("Deveruv"), QStringLiteral("Deveruv/locks")};
    }
    const LYUnsetEnv runtime("XDG_RUNTIME_DIR");
    if (Rara::LYLocalPipe::folder().isEmpty())
        return {};
    return {QStringLiteral("Deveruv"), QStringLiteral("Deveruv/pipes")};
}

} // namespace

class TestLYAppDataFolder : public QObject
{
    Q_OBJECT

private slots:
    // Each folder made is 0700 whatever the umask, as the Windows folder is
    // the user's alone.
    void foldersMadeAreTheUsersAloneWhateverTheUmask_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("mask");
        for (const char *caller : {"settings", "lock", "pipes"}) {
            QTest::addRow("%s, umask 000", caller) << QString::fromLatin1(caller) << 0;
            QTest::addRow("%s, umask 002", caller) << QString::fromLatin1(caller) << 02;
            QTest::addRow("%s, umask 022", caller) << QString::fromLatin1(caller) << 022;
        }
    }
    void foldersMadeAreTheUsersAloneWhateverTheUmask()
    {
        QFETCH(QString, caller);
        QFETCH(int, mask);
        LYTest::LYTempAppData appData;
        QStringList made;
        {
            const LYTest::LYUmask masked{mode_t(mask)};
            made = makeFoldersBy(caller);
        }
        QVERIFY2(!made.isEmpty(), "the folder was not made");
        for (const QString &folder : made)
            QCOMPARE(folder + ' ' + modeOf(appData.path() + '/' + folder), folder + QStringLiteral(" 700"));
    }

    // A folder of the user's that an earlier run made open to others' writes
    // is shut to them the next time a program makes its folders there; what
    // others may only read or enter stays so.
    void programsFolderOpenToOthersIsShutToTheirWrites_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("after");
        for (const char *caller : {"settings", "lock", "pipes"}) {
            QTest::addRow("%s, 0777", caller) << QString::fromLatin1(caller) << 0777 << QStringLiteral("755");
            QTest::addRow("%s, 0775", caller) << QString::fromLatin1(caller) << 0775 << QStringLiteral("755");
            QTest::addRow("%s, 0755", caller) << QString::fromLatin1(caller) << 0755 << QStringLiteral("755");
            QTest::addRow("%s, 0700", caller) << QString::fromLatin1(caller) << 0700 << QStringLiteral("700");
        }
    }
    void programsFolderOpenToOthersIsShutToTheirWrites()
    {
        QFETCH(QString, caller);
        QFETCH(int, mode);
        QFETCH(QString, after);
        LYTest::LYTempAppData appData;
        const QString programs = appData.path() + QStringLiteral("/Deveruv");
        QVERIFY(QDir().mkpath(programs));
        QCOMPARE(::chmod(QFile::encodeName(programs).constData(), mode_t(mode)), 0);
        QCOMPARE(modeOf(programs), QString::number(mode, 8));
        QVERIFY2(!makeFoldersBy(caller).isEmpty(), "the folder was not made");
        QCOMPARE(modeOf(programs), after);
    }
};

LY_TEST_MAIN(TestLYAppDataFolder)
#include "tst_LYAppDataFolder.moc"
