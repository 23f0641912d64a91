#pragma once

#include <QDir>
#include <QtTest>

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

// Empties the executable's own app-data folder (set by CTest as APPDATA) and
// creates it again, so every run starts from nothing. Called before the
// application object exists.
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
}

} // namespace LYTest

// Like QTEST_MAIN (widgets), with the app-data folder prepared first.
// Note: libraries are loaded before main runs, so anything a library reads
// at load time sees the folder CTest named, which this empties but keeps.
#define LY_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                               \
    {                                                              \
        LYTest::prepareAppData();                                  \
        QApplication app(argc, argv);                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }

// For tests of code that needs no widgets.
#define LY_TEST_MAIN_CORE(TestObject)                              \
    int main(int argc, char *argv[])                               \
    {                                                              \
        LYTest::prepareAppData();                                  \
        QCoreApplication app(argc, argv);                          \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }
