#pragma once

#include "LYSystemThreads.h"
#include "platform/LYNamedSharedBlock.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include <cstdio>

// The suite runs in parallel on small, loaded CI machines: a condition waited
// for without a time-out of its own gets 20 s rather than Qt's 5 s. Only a
// failing test waits that long.
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)

namespace LYTest {

// Gives this run a name of its own for the lottery programs' block for the
// main program (DEVERUV_HOST_BLOCK, read by HostShareMemChannel), which the
// programs a test starts inherit: without it every run of the user meets in
// one block, and two suites side by side (a normal and a sanitizer build, two
// checkouts) read each other's messages. Lock files and the registry file
// follow APPDATA and DEVERUV_REGISTRY, which CTest sets per build folder;
// tests name their pipes and take their ports per process. A run started by
// another run draws a name of its own.
inline void claimRunNames()
{
    const QByteArray run = QByteArray::number(QCoreApplication::applicationPid()) + '-'
        + QByteArray::number(QRandomGenerator::system()->generate(), 16);
    qputenv("DEVERUV_HOST_BLOCK", "tst-host-" + run);
}

// Removes the run's block when the run ends: the programs never remove it
// (the main program's lives as long as the user's session), and a run's
// name is never met again.
inline void releaseRunNames()
{
    const QString block = qEnvironmentVariable("DEVERUV_HOST_BLOCK");
    if (!block.isEmpty())
        Rara::LYNamedSharedBlock::remove(block);
}

// Empties the executable's own app-data folder (set by CTest as APPDATA) and
// creates it again, so every run starts from nothing, and claims the run's
// names. Called before the application object exists.
inline void prepareAppData()
{
    QByteArray dir = qgetenv("LY_TEST_APPDATA");
    if (dir.isEmpty()) {
        // Run by hand, outside CTest: use a private folder, never the user's.
        dir = QDir::tempPath().toLocal8Bit() + "/ly-test-appdata-" + QByteArray::number(QCoreApplication::applicationPid());
        qputenv("APPDATA", dir);
    }
    QDir d(QString::fromLocal8Bit(dir));
    d.removeRecursively();
    QDir().mkpath(d.path());
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Asia/Shanghai");
    claimRunNames();
}

// Called once the application object is gone (it stops Qt's thread pools):
// waits until the pools' threads have ended in the system as well. A pool
// thread that made a request holds OpenSSL state that it frees only as it
// ends, which must come before OpenSSL's exit handler (see LYSystemThreads).
inline void endPooledThreads()
{
    if (!LYSystemThreads::waitForPooledThreads(30000))
        std::fprintf(stderr, "a thread of a Qt thread pool has not ended 30 s after its pool stopped\n");
}

// Runs the test object's functions inside an application object of type App
// (set up first by setUp), and waits for the pools' threads once the
// application object is gone. sourceFile is the test's own __FILE__.
template <typename App, typename TestObject, typename SetUp>
int exec(int &argc, char *argv[], const char *sourceFile, SetUp setUp)
{
    int result = 0;
    {
        App app(argc, argv);
        setUp(app);
        TestObject tc;
#ifdef QT_TESTCASE_BUILDDIR
        QTest::setMainSourcePath(sourceFile, QT_TESTCASE_BUILDDIR);
#else
        Q_UNUSED(sourceFile)
#endif
        result = QTest::qExec(&tc, argc, argv);
    }
    endPooledThreads();
    releaseRunNames();
    return result;
}

inline void use96Dpi(QCoreApplication &app)
{
    app.setAttribute(Qt::AA_Use96Dpi, true);
}

} // namespace LYTest

// Like QTEST_MAIN (widgets), with the app-data folder prepared first.
#define LY_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                      \
    {                                                                                     \
        LYTest::prepareAppData();                                                         \
        return LYTest::exec<QApplication, TestObject>(argc, argv, __FILE__, LYTest::use96Dpi); \
    }

// For tests of code that needs no widgets.
#define LY_TEST_MAIN_CORE(TestObject)                                                     \
    int main(int argc, char *argv[])                                                      \
    {                                                                                     \
        LYTest::prepareAppData();                                                         \
        return LYTest::exec<QCoreApplication, TestObject>(argc, argv, __FILE__,           \
                                                          [](QCoreApplication &) {});     \
    }
