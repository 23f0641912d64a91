#include "platform/LYInstanceLock.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace Rara;
using LYTest::waitFor;

namespace {

QString uniqueKey()
{
    static int n = 0;
    return QStringLiteral("tst-lock-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

} // namespace

class tst_LYInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void secondHolderIsRefused();
    void badKeysCountAsHeld_data();
    void badKeysCountAsHeld();
    void lockFileIsPrivate();
    void otherProgramHoldsUntilItDies();
    void startedChildDoesNotKeepTheKey();
};

void tst_LYInstanceLock::secondHolderIsRefused()
{
    const QString key = uniqueKey();
    QVERIFY(!LYInstanceLock::isHeld(key));
    LYInstanceLock first(key);
    QVERIFY(first.tryLock());
    QVERIFY(first.tryLock()); // holding it already
    QVERIFY(first.isLocked());

    LYInstanceLock second(key);
    QVERIFY(!second.tryLock());
    QVERIFY(!second.isLocked());
    QVERIFY(LYInstanceLock::isHeld(key));
    QVERIFY(!LYInstanceLock::isHeld(uniqueKey())); // keys are apart

    first.unlock();
    QVERIFY(!LYInstanceLock::isHeld(key)); // the file left behind holds nothing
    QVERIFY(second.tryLock());
    {
        LYInstanceLock scoped(uniqueKey());
        QVERIFY(scoped.tryLock());
    }
}

void tst_LYInstanceLock::badKeysCountAsHeld_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << QString();
    QTest::newRow("dot dot") << "..";
    QTest::newRow("slash") << "../Deveruv";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("too long") << QString(100, QLatin1Char('k'));
}

void tst_LYInstanceLock::badKeysCountAsHeld()
{
    QFETCH(QString, key);
    QVERIFY(LYInstanceLock::lockPath(key).isEmpty());
    LYInstanceLock lock(key);
    QVERIFY(!lock.tryLock());
    QVERIFY(LYInstanceLock::isHeld(key)); // never "not running" without a check
}

void tst_LYInstanceLock::lockFileIsPrivate()
{
    LYInstanceLock lock("Deveruv");
    QVERIFY(lock.tryLock());
    const QString path = LYInstanceLock::lockPath("Deveruv");
    QCOMPARE(path, QString::fromLocal8Bit(qgetenv("APPDATA")) + "/Deveruv/locks/Deveruv.lock");
    struct stat st {};
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
}

void tst_LYInstanceLock::otherProgramHoldsUntilItDies()
{
    // Another program that holds the key the way the README tells the main
    // program to: an exclusive flock on the key's lock file, kept open.
    const QString flock = QStandardPaths::findExecutable("flock");
    if (flock.isEmpty())
        QSKIP("flock(1) is not installed");
    const QString key = uniqueKey();
    LYInstanceLock made(key); // creates the folder
    QVERIFY(made.tryLock());
    made.unlock();

    QProcess holder;
    holder.start("/bin/sh", {"-c", "exec 9>\"$0\" && flock -x 9 && echo locked && exec sleep 600",
                             LYInstanceLock::lockPath(key)});
    QVERIFY(holder.waitForStarted(30000));
    QVERIFY(waitFor([&] { return holder.readAllStandardOutput().contains("locked") || holder.state() != QProcess::Running; }));
    QCOMPARE(holder.state(), QProcess::Running);
    QVERIFY(LYInstanceLock::isHeld(key));
    LYInstanceLock mine(key);
    QVERIFY(!mine.tryLock());

    holder.kill(); // a crash: nobody lets go on purpose
    QVERIFY(holder.waitForFinished(30000));
    QVERIFY(waitFor([&] { return !LYInstanceLock::isHeld(key); }));
    QVERIFY(mine.tryLock());
}

void tst_LYInstanceLock::startedChildDoesNotKeepTheKey()
{
    // A program started while the key is held must not inherit the lock, or
    // the key would stay held after its holder ends.
    const QString key = uniqueKey();
    LYInstanceLock lock(key);
    QVERIFY(lock.tryLock());
    QProcess child;
    child.start("/bin/sleep", {"600"});
    QVERIFY(child.waitForStarted(30000));
    lock.unlock();
    QVERIFY(!LYInstanceLock::isHeld(key));
    child.kill();
    child.waitForFinished(30000);
}

LY_TEST_MAIN_CORE(tst_LYInstanceLock)
#include "tst_LYInstanceLock.moc"
