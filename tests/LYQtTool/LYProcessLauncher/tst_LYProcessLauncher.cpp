/*
 * Checks that LYDetachedLauncher starts a program with exact arguments in a given folder, without
 * waiting for it, and refuses unsuitable programs or folders. The tests write small shell scripts
 * into a temporary folder and judge a successful start by the files the script leaves behind. A
 * "go" file lets the test decide when the script may finish.
 */
#include "platform/LYProcessLauncher.h"
#include "LYTestFiles.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Rara;

namespace {

void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
}


} // namespace

class tst_LYProcessLauncher : public QObject
{
    Q_OBJECT

private slots:
    void startsWithArgumentsAndFolder();
    void refused_data();
    void refused();

private:
    // Shared by all test functions and data rows, so files from one row are still there in the
    // next.
    QTemporaryDir m_tmp;
};

void tst_LYProcessLauncher::startsWithArgumentsAndFolder()
{
    // The program waits for "go" before it finishes its record: the start
    // must not wait for the program.
    const QString dir = m_tmp.path() + "/work dir";
    QVERIFY(QDir().mkpath(dir));
    const QString script = m_tmp.path() + "/record.sh";
    // The record grows under a temporary name and is renamed at the end, so "started" appears only
    // when complete. The wait for "go" gives up after about 600 * 0.1 = 60 seconds, so a failed
    // test leaves no endless process.
    writeScript(script, "pwd > started.tmp\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> started.tmp; done\n"
                        "n=0; while [ ! -e go ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n"
                        "mv started.tmp started\n");
    // Passed through a shell, the second and third arguments would create a file "injected". The
    // empty last one must survive as an argument of its own.
    const QStringList args = {"a b", "$(touch injected)", "x;touch injected", "\"q\"", ""};

    LYDetachedLauncher launcher;
    QVERIFY(launcher.startDetached(script, args, dir));
    QVERIFY(!QFile::exists(dir + "/started"));
    QFile go(dir + "/go");
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QVERIFY(LYTest::waitFor([&] { return QFile::exists(dir + "/started"); }));
    // The script prints one line per argument, so the empty last argument adds a blank line, just
    // as join() followed by "\n" does.
    QCOMPARE(QString::fromLocal8Bit(LYTest::readFile(dir + "/started")), dir + "\n" + args.join("\n") + "\n");
    QVERIFY(!QFile::exists(dir + "/injected"));
}

void tst_LYProcessLauncher::refused_data()
{
    QTest::addColumn<QString>("program"); // "@" stands for the temporary folder
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("relative, looked up in PATH") << "true" << QString();
    // refused() creates run.sh in that very folder, so the relative path is the reason for the
    // refusal, not a missing file.
    QTest::newRow("relative to the folder") << "./run.sh" << "@";
    QTest::newRow("missing") << "@/missing" << QString();
    QTest::newRow("not executable") << "@/plain.txt" << QString();
    // The program itself is startable here, which leaves the folder as the one cause.
    QTest::newRow("missing folder") << "@/run.sh" << "@/missing";
}

void tst_LYProcessLauncher::refused()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    writeScript(m_tmp.path() + "/run.sh", "touch ran\n");
    QFile plain(m_tmp.path() + "/plain.txt");
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("touch ran\n");
    plain.close();
    program.replace("@", m_tmp.path());
    folder.replace("@", m_tmp.path());

    LYDetachedLauncher launcher;
    QVERIFY(!launcher.startDetached(program, {}, folder));
}

LY_TEST_MAIN_CORE(tst_LYProcessLauncher)
#include "tst_LYProcessLauncher.moc"
