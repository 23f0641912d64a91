/*
 * Checks two logging routes against what lands in a file and what reaches the debug output.
 * SessionLogFile streams pieces, each on a line of its own, and Rara::LYLog::logFileOut formats
 * one printf-style line per call. A typical test makes a temporary app-data folder, writes the
 * settings that switch logging on or off, names the log file, starts a capture, logs, and compares
 * the file with the captured lines. Settings come before the SessionLogFile is built. LYLog keeps
 * its settings name and file path in static state shared by all tests, so init() resets them. The
 * session log's default name lies in the folder CTest gives, so tests that need that folder skip
 * without it.
 */
#include "LYConfig.h"
#include "LYLog.h"
#include "LYLogCapture.h"
#include "LYSessionLog.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

#include <thread>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, so a log that was never written shows up as a
// failed comparison in the calling test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The header line of a statement made in this file at line.
QRegularExpression headerPattern(const QString &function, int line)
{
    // Fits a whole line such as "[2024-01-02 03:04:05.678]:<this file> TestLYLog::x():12". Path
    // and function are escaped because they can hold dots and other pattern characters, and the
    // anchors at both ends reject any extra text. __FILE__ expands here, so the pattern only suits
    // statements made in this source file.
    return QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]:")
                              + QRegularExpression::escape(QString::fromUtf8(__FILE__) + QLatin1Char(' ')
                                                           + function + QStringLiteral("():")
                                                           + QString::number(line))
                              + QLatin1Char('$'));
}

// CTest's app-data folder, which the file-scope objects took at load time.
QString loadTimeAppData()
{
    // Empty when the variable is not set, as when the program is started by hand. Callers must
    // test for that before they use the path.
    return QString::fromLocal8Bit(qgetenv("LY_TEST_APPDATA"));
}

// The default session log name points into this folder even while a test has a temporary app-data
// folder of its own; fileScopeObjectWithoutDebugIni() checks that.
QString loadTimeLogsFolder()
{
    return loadTimeAppData() + QStringLiteral("/Deveruv/logs");
}

// Rows for an object that writes: on a name of its own, or on the session
// name with LOG "ly".
void addWritingObjectRows()
{
    // The column and the row names are shared by two tests, which both pass the flag on to
    // writingObjectName().
    QTest::addColumn<bool>("defaultName");
    QTest::newRow("own name, no debug.ini") << false;
    QTest::newRow("session name, LOG ly") << true;
}

// The name such an object is built on: own (a path in appData), or the
// session name after LOG is switched on in appData.
QString writingObjectName(const LYTest::LYTempAppData &appData, bool defaultName, const QString &own)
{
    // An own name needs no settings, because such an object is enabled whatever LOG says;
    // enabledDecision_data() lists those cases.
    if (!defaultName)
        return own;
    // Must run before the caller builds its SessionLogFile, so that the object finds LOG switched
    // on. The settings go to the temporary folder, yet the name returned below still lies in the
    // load-time logs folder, so the caller has to see to that folder itself.
    appData.writeDebugIni({{QStringLiteral("LOG"), QStringLiteral("ly")}});
    return SessionLogFile::defaultName();
}

} // namespace

// The expected headers spell out "TestLYLog::" and the slot's name, so renaming the class or such
// a slot means changing those strings too.
class TestLYLog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // files or LYLog settings left by the one before.
    void init()
    {
        // With the variable unset the path would shrink to "/Deveruv/logs" at the root of the file
        // system, and the removal would hit that folder instead. The guard prevents this.
        if (!loadTimeAppData().isEmpty())
            QDir(loadTimeLogsFolder()).removeRecursively();
        // A settings file that does not exist leaves LYLog off, the same state as the "no file"
        // row below. A test that wants output has to name its own settings file first.
        Rara::LYLog::setConfigName(QStringLiteral("/nonexistent/ly.ini"), QStringLiteral("LOG"));
        // An empty name means no log file, so a test that forgets to set one cannot append to an
        // earlier test's path.
        Rara::LYLog::setLogFilePathName(QString());
    }

    // This file's own object, built at load time with no debug.ini: every
    // piece goes to the debug output, and the file system is left alone,
    // logs folder or not.
    void fileScopeObjectWithoutDebugIni()
    {
        // The object took its name at load time, so a folder made now could not stand in for the
        // one CTest names.
        if (loadTimeAppData().isEmpty())
            QSKIP("needs the app-data folder CTest names");
        QCOMPARE(lySessionLogFile.fileName(), SessionLogFile::defaultName());
        // The name carries a date and time with dashes throughout, for example
        // Qt_2024-01-02_03-04-05.txt.
        QVERIFY(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(loadTimeLogsFolder())
                                   + QStringLiteral("/Qt_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$"))
                    .match(SessionLogFile::defaultName())
                    .hasMatch());
        QVERIFY(!lySessionLogFile.isEnabled());

        // The order matters: the first pass creates the logs folder and removes it at its end,
        // which gives the second pass its missing folder.
        for (const bool folderExists : {true, false}) {
            if (folderExists)
                QVERIFY(QDir().mkpath(loadTimeLogsFolder()));
            LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
            // Must stay directly above the logging statement, since the header is expected to
            // carry exactly that next line's number.
            const int line = __LINE__ + 1;
            // One piece of each kind: a literal, a QString, an int and a byte array. The three
            // bytes are the UTF-8 form of the character expected below, so this also checks that
            // bytes are decoded as UTF-8.
            LY_SLOG << "connected" << QStringLiteral("room 88") << 88 << QByteArray("\xE5\xBC\xB9");
            const QStringList got = capture.lines();
            // One header line plus four pieces.
            QCOMPARE(got.size(), 5);
            QVERIFY2(headerPattern(QStringLiteral("TestLYLog::fileScopeObjectWithoutDebugIni"), line)
                         .match(got.at(0))
                         .hasMatch(),
                     qPrintable(got.at(0)));
            QCOMPARE(got.mid(1), (QStringList{QStringLiteral("connected"), QStringLiteral("room 88"),
                                              QStringLiteral("88"), QStringLiteral("弹")}));
            QVERIFY(!QFile::exists(SessionLogFile::defaultName()));
            // Holds in both passes: logging neither removes an existing folder nor creates a
            // missing one.
            QCOMPARE(QDir(loadTimeLogsFolder()).exists(), folderExists);
            if (folderExists) {
                QCOMPARE(QDir(loadTimeLogsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                         QStringList());
                QVERIFY(QDir(loadTimeLogsFolder()).removeRecursively());
            }
        }
    }

    void enabledDecision_data()
    {
        // writeIni says whether a debug.ini exists at all, which keeps a missing file apart from
        // one whose LOG value is empty.
        QTest::addColumn<bool>("writeIni");
        QTest::addColumn<QString>("logValue");
        QTest::addColumn<bool>("defaultName");
        QTest::addColumn<bool>("enabled");

        // On the session name only the exact text "ly" switches the object on; another case, a
        // trailing blank or an empty value leaves it off. On its own name the object is on in
        // every row, even with LOG set to "off".
        QTest::newRow("session, no debug.ini") << false << QString() << true << false;
        QTest::newRow("session, ly") << true << QStringLiteral("ly") << true << true;
        QTest::newRow("session, LY") << true << QStringLiteral("LY") << true << false;
        QTest::newRow("session, ly and blank") << true << QStringLiteral("ly ") << true << false;
        QTest::newRow("session, empty") << true << QString() << true << false;
        QTest::newRow("own name, no debug.ini") << false << QString() << false << true;
        QTest::newRow("own name, off") << true << QStringLiteral("off") << false << true;
        QTest::newRow("own name, ly") << true << QStringLiteral("ly") << false << true;
    }

    void enabledDecision()
    {
        QFETCH(bool, writeIni);
        QFETCH(QString, logValue);
        QFETCH(bool, defaultName);
        LYTest::LYTempAppData appData;
        if (writeIni)
            appData.writeDebugIni({{QStringLiteral("LOG"), logValue}});
        // Built after debug.ini is written, so the object's decision can rest on this row's value.
        SessionLogFile log(defaultName ? SessionLogFile::defaultName() : appData.file(QStringLiteral("own.txt")));
        QTEST(log.isEnabled(), "enabled");
    }

    // A statement is its header line and one line per piece, in the file and
    // in the debug output alike; statements append.
    void statementWritesLines_data() { addWritingObjectRows(); }

    void statementWritesLines()
    {
        QFETCH(bool, defaultName);
        if (defaultName && loadTimeAppData().isEmpty())
            QSKIP("needs the app-data folder CTest names");
        LYTest::LYTempAppData appData;
        const QString path = writingObjectName(appData, defaultName, appData.file(QStringLiteral("gifts/record.txt")));
        // init() has just removed this folder and the object does not create it, so without this
        // step the session row would find no file to read.
        if (defaultName)
            QVERIFY(QDir().mkpath(loadTimeLogsFolder()));
        SessionLogFile log(path);
        QVERIFY(log.isEnabled());

        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
        // As with line2, the number is taken one line above its statement, so nothing may be put
        // between the two.
        const int line1 = __LINE__ + 1;
        LY_SLOG_TO(log) << "弹幕 gift";
        const int line2 = __LINE__ + 1;
        LY_SLOG_TO(log) << "count" << QString::number(3);

        const QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 6); // five lines and the empty rest after the last line feed
        QCOMPARE(lines.last(), QString());
        const QString function = QStringLiteral("TestLYLog::statementWritesLines");
        QVERIFY2(headerPattern(function, line1).match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QStringLiteral("弹幕 gift"));
        QVERIFY2(headerPattern(function, line2).match(lines.at(2)).hasMatch(), qPrintable(lines.at(2)));
        QCOMPARE(lines.at(3), QStringLiteral("count"));
        QCOMPARE(lines.at(4), QStringLiteral("3"));
        // The debug output gets the same five lines as the file, headers and time stamps included,
        // without the empty rest.
        QCOMPARE(capture.lines(), lines.mid(0, 5));

        // The header carries the local wall-clock time.
        const QDateTime stamped = QDateTime::fromString(lines.at(2).mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        // The 23 characters after the opening bracket are the stamp down to milliseconds. Validity
        // is checked first because msecsTo() returns 0 for an invalid time, which would pass the
        // next check. The minute of leeway there allows for a slow machine.
        QVERIFY2(stamped.isValid(), qPrintable(lines.at(2)));
        QVERIFY2(qAbs(stamped.msecsTo(QDateTime::currentDateTime())) < 60000, qPrintable(lines.at(2)));
    }

    // A file that cannot be opened costs the file its lines, never the debug
    // output; the missing folder is not created.
    void missingFolderStillReachesDebugOutput_data() { addWritingObjectRows(); }

    void missingFolderStillReachesDebugOutput()
    {
        QFETCH(bool, defaultName);
        if (defaultName && loadTimeAppData().isEmpty())
            QSKIP("needs the app-data folder CTest names");
        LYTest::LYTempAppData appData;
        // Neither row has a folder to write in: the own name points into one that is never made,
        // and the session name into the logs folder that init() removed.
        const QString path =
            writingObjectName(appData, defaultName, appData.path() + QStringLiteral("/missing/record.txt"));
        SessionLogFile log(path);
        // Being enabled does not depend on whether the file can be opened.
        QVERIFY(log.isEnabled());
        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
        LY_SLOG_TO(log) << "kept" << 7;
        const QStringList got = capture.lines();
        // The header and two pieces, with no extra line about the file that failed to open.
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.mid(1), (QStringList{QStringLiteral("kept"), QStringLiteral("7")}));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
    }

    // Numbers and byte texts are pieces like any other: one line each, in
    // the file and in the debug output alike.
    void numberAndBytePieces_data()
    {
        // bytes picks which of number and text is logged; the other column only holds a filler.
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<int>("number");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line");

        QTest::newRow("zero") << false << 0 << QByteArray() << QStringLiteral("0");
        QTest::newRow("negative") << false << -42 << QByteArray() << QStringLiteral("-42");
        // The two int limits show that the sign and all ten digits survive.
        QTest::newRow("largest") << false << std::numeric_limits<int>::max() << QByteArray()
                                 << QStringLiteral("2147483647");
        QTest::newRow("smallest") << false << std::numeric_limits<int>::min() << QByteArray()
                                  << QStringLiteral("-2147483648");
        QTest::newRow("ascii bytes") << true << 0 << QByteArray("code 200") << QStringLiteral("code 200");
        QTest::newRow("utf-8 bytes") << true << 0 << QByteArray("\xE5\xBC\xB9\xE5\xB9\x95 ok")
                                     << QStringLiteral("弹幕 ok");
        // An empty piece still takes up a line, so the file reads "before", a blank line, "after".
        QTest::newRow("empty bytes") << true << 0 << QByteArray() << QString();
    }

    void numberAndBytePieces()
    {
        QFETCH(bool, bytes);
        QFETCH(int, number);
        QFETCH(QByteArray, text);
        QFETCH(QString, line);
        LYTest::LYTempAppData appData;
        const QString path = appData.file(QStringLiteral("pieces.txt"));
        SessionLogFile log(path);
        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
        // Streams straight into the object without the LY_SLOG_TO macro, so no header line is
        // written and the file holds exactly three lines.
        if (bytes)
            log << "before" << text << "after";
        else
            log << "before" << number << "after";
        const QStringList expected{QStringLiteral("before"), line, QStringLiteral("after")};
        QCOMPARE(QString::fromUtf8(readAll(path)), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        QCOMPARE(capture.lines(), expected);
    }

    // Pieces from several threads through one object each land whole on a
    // line of their own.
    void concurrentPiecesStayWhole()
    {
        LYTest::LYTempAppData appData;
        const QString path = appData.file(QStringLiteral("threads.txt"));
        SessionLogFile log(path);
        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing); // keeps the test's own output quiet
        const int threads = 4;
        const int pieces = 200;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // log is shared by reference because the single object is what is under test. t is
            // copied, since the loop changes it while the threads run.
            workers.emplace_back([&log, t] {
                for (int n = 0; n < pieces; ++n)
                    log << QStringLiteral("thread %1 piece %2 ").arg(t).arg(n).repeated(4);
            });
        }
        // All threads must have ended before the file is read and before log and capture go out of
        // scope.
        for (auto &w : workers)
            w.join();

        QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
        // Takes off the empty rest after the last line feed, so that the count below is of real
        // lines only.
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(lines.size(), threads * pieces);
        QSet<QString> expected;
        for (int t = 0; t < threads; ++t)
            for (int n = 0; n < pieces; ++n)
                expected.insert(QStringLiteral("thread %1 piece %2 ").arg(t).arg(n).repeated(4));
        // The count and the set work together. There are 4 * 200 = 800 lines and 800 different
        // texts, so a torn line, a lost one or a doubled one breaks one of the two checks. The
        // order between threads is left open.
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()), expected);
        QCOMPARE(capture.lines().size(), threads * pieces);
    }

    void qualifiedFunctionName_data()
    {
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("expected");

        // Inputs follow the shapes compilers give a function's full signature. The expected name
        // drops the result type, the parameters and any trailing const, but keeps namespaces and
        // classes.
        QTest::newRow("member") << "void Rara::LYTcpSocket::start(const QString&, int)" << "Rara::LYTcpSocket::start";
        QTest::newRow("constructor") << "Rara::LYWebSocket::LYWebSocket(QObject*)" << "Rara::LYWebSocket::LYWebSocket";
        QTest::newRow("static, const result") << "static const QString& Rara::A::name()" << "Rara::A::name";
        QTest::newRow("const member") << "int Rara::A::size() const" << "Rara::A::size";
        QTest::newRow("template result") << "QList<QPair<int, int> > Rara::A::pairs(int)" << "Rara::A::pairs";
        // The first parenthesis belongs to the result type here, so cutting at the first one found
        // would give the wrong name.
        QTest::newRow("function result") << "static std::function<void(int)> Rara::A::t(T) [with T = int]"
                                         << "Rara::A::t";
        // The & sits right against the name and must go, while the << of the operator must stay
        // although it looks like template brackets.
        QTest::newRow("clang reference result") << "Rara::A &Rara::A::operator<<(int)" << "Rara::A::operator<<";
        QTest::newRow("shift operator") << "QDataStream& Rara::operator>>(QDataStream&, Rara::A&)"
                                        << "Rara::operator>>";
        QTest::newRow("arrow operator") << "Rara::A* Rara::B::operator->() const" << "Rara::B::operator->";
        // The first pair of parentheses is part of the name and only the second one is the
        // parameter list.
        QTest::newRow("call operator") << "void Rara::A::operator()(int)" << "Rara::A::operator()";
        // The blank after "operator" belongs to the name, so the name cannot simply start after
        // the last blank.
        QTest::newRow("conversion operator") << "Rara::A::operator bool() const" << "Rara::A::operator bool";
        // A lambda is reported under the function around it, in both compilers' spellings.
        QTest::newRow("gcc lambda") << "Rara::A::t<int>(int)::<lambda()>" << "Rara::A::t<int>";
        QTest::newRow("clang lambda") << "auto Rara::A::t(int)::(anonymous class)::operator()() const" << "Rara::A::t";
        QTest::newRow("gcc anonymous namespace") << "void {anonymous}::helper()" << "{anonymous}::helper";
        // Both the blank and the parentheses lie inside the name in this spelling, so neither may
        // end it.
        QTest::newRow("clang anonymous namespace") << "void (anonymous namespace)::helper()"
                                                   << "(anonymous namespace)::helper";
        QTest::newRow("free function") << "int main(int, char**)" << "main";
        QTest::newRow("no parameter list") << "helper" << "helper";
    }

    void qualifiedFunctionName()
    {
        QFETCH(QString, pretty);
        QTEST(SessionLogFile::qualifiedFunctionName(pretty.toUtf8().constData()), "expected");
    }

    void logOffUnlessDebugTrue_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("debugValue"); // null: no settings file at all
        QTest::addColumn<bool>("on");

        // Only the exact lower-case "true" switches the log on; "True" and "1" do not.
        QTest::newRow("no file") << "LOG" << QString() << false;
        QTest::newRow("true") << "LOG" << QStringLiteral("true") << true;
        QTest::newRow("True") << "LOG" << QStringLiteral("True") << false;
        QTest::newRow("false") << "LOG" << QStringLiteral("false") << false;
        QTest::newRow("1") << "LOG" << QStringLiteral("1") << false;
        // The value is stored under LOG but looked up under Other, so a true value in the wrong
        // group has no effect.
        QTest::newRow("other group") << "Other" << QStringLiteral("true") << false;
    }

    void logOffUnlessDebugTrue()
    {
        QFETCH(QString, group);
        QFETCH(QString, debugValue);
        QFETCH(bool, on);
        LYTest::LYTempAppData appData;
        const QString ini = appData.file(QStringLiteral("lottery/config.ini"));
        // isNull() and not isEmpty(), because the null value stands for having no settings file.
        if (!debugValue.isNull())
            Rara::LYConfig(ini).setConfigStr(QStringLiteral("LOG"), QStringLiteral("debug"), debugValue);
        const QString out = appData.file(QStringLiteral("lottery/log.txt"));
        Rara::LYLog::setLogFilePathName(out);

        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
        // init() left the log off, so this call must write nothing. It still returns 0, so the
        // return value does not tell whether anything was logged.
        QCOMPARE(Rara::LYLog::logFileOut("a.cpp", "f", 1, "before %d", 1), 0);
        QCOMPARE(capture.lines(), QStringList());
        // Naming the settings file takes effect for the next call in the same process.
        Rara::LYLog::setConfigName(ini, group);
        QCOMPARE(Rara::LYLog::logFileOut("a.cpp", "f", 2, "after %d", 2), 0);
        QCOMPARE(capture.lines().size(), on ? 1 : 0);
        // The earlier call wrote nothing, so the file exists only if the second call created it.
        QCOMPARE(QFile::exists(out), on);
    }

    void logLineFormat()
    {
        LYTest::LYTempAppData appData;
        const QString ini = appData.file(QStringLiteral("config.ini"));
        Rara::LYConfig(ini).setConfigStr(QStringLiteral("LOG"), QStringLiteral("debug"), QStringLiteral("true"));
        Rara::LYLog::setConfigName(ini, QStringLiteral("LOG"));
        const QString out = appData.file(QStringLiteral("log.txt"));
        Rara::LYLog::setLogFilePathName(out);

        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
        // A null format must give an empty message rather than a crash: the second line ends right
        // after "g():7" and its two blanks.
        const char *const noFormat = nullptr;
        QCOMPARE(Rara::LYLog::logFileOut("src/a.cpp", "Rara::A::f", 12, "n=%d s=%s", 5, "x"), 0);
        QCOMPARE(Rara::LYLog::logFileOut("src/a.cpp", "g", 7, noFormat), 0);

        // This stamp stops at whole seconds and stands outside the brackets, unlike the session
        // log's header.
        const QString time = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
        // Both calls are matched as one text, which shows that the second appends to the first and
        // that each line ends in a carriage return and a line feed.
        const QRegularExpression file(QStringLiteral("^\\[LYLog\\]") + time
                                      + QStringLiteral("src/a\\.cpp Rara::A::f\\(\\):12  n=5 s=x\r\n")
                                      + QStringLiteral("\\[LYLog\\]") + time
                                      + QStringLiteral("src/a\\.cpp g\\(\\):7  \r\n$"));
        const QString written = QString::fromUtf8(readAll(out));
        QVERIFY2(file.match(written).hasMatch(), qPrintable(written));
        const QStringList got = capture.lines();
        QCOMPARE(got.size(), 2);
        // The captured lines lack the line end. With it put back they must equal the file exactly,
        // so both outputs carry the same time stamp.
        QCOMPARE(got.at(0) + QStringLiteral("\r\n") + got.at(1) + QStringLiteral("\r\n"), written);
    }

    void logCutsMessageAndBody_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("messageLength");
        QTest::addColumn<int>("expectedMessage"); // -1: only the body's limit applies
        QTest::addColumn<int>("expectedBody");

        // "a.cpp f():1  " is 13 bytes.
        QTest::newRow("short") << QByteArray("a.cpp") << 10 << 10 << 23;
        // The message alone is cut to 1023 bytes, so the body is 13 + 1023 = 1036. The next row
        // shows that a message of exactly 1023 bytes loses nothing.
        QTest::newRow("message cut") << QByteArray("a.cpp") << 5000 << 1023 << 1036;
        QTest::newRow("exactly 1023") << QByteArray("a.cpp") << 1023 << 1023 << 1036;
        // The long path and " f():1  " take 1060 + 8 = 1068 bytes, so the body's limit of 1087
        // leaves room for just 19 of the 500 message bytes.
        QTest::newRow("body cut") << QByteArray(1060, 'p') << 500 << -1 << 1087;
    }

    void logCutsMessageAndBody()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, messageLength);
        QFETCH(int, expectedMessage);
        QFETCH(int, expectedBody);
        LYTest::LYTempAppData appData;
        const QString ini = appData.file(QStringLiteral("config.ini"));
        Rara::LYConfig(ini).setConfigStr(QStringLiteral("G"), QStringLiteral("debug"), QStringLiteral("true"));
        Rara::LYLog::setConfigName(ini, QStringLiteral("G"));
        const QString out = appData.file(QStringLiteral("log.txt"));
        Rara::LYLog::setLogFilePathName(out);

        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
        const QByteArray message(messageLength, 'm');
        Rara::LYLog::logFileOut(file.constData(), "f", 1, "%s", message.constData());
        QByteArray line = readAll(out);
        // The line end is still there after a cut, so it does not count towards the body's limit.
        QVERIFY(line.endsWith("\r\n"));
        line.chop(2);
        // The placeholder is never compared; it only has the same length as the real prefix, 7 +
        // 20 = 27 bytes, which are skipped to reach the body.
        const QByteArray body = line.mid(int(strlen("[LYLog]yyyy-MM-dd hh:mm:ss ")));
        QCOMPARE(body.size(), expectedBody);
        QVERIFY(body.startsWith(file + " f():1  m"));
        // The 8 is the length of " f():1  ", so what follows the file name and those bytes must be
        // the message and nothing else.
        if (expectedMessage >= 0)
            QCOMPARE(body.mid(file.size() + 8), QByteArray(expectedMessage, 'm'));
    }

    void logWithoutFileGoesToDebugOutputOnly_data()
    {
        QTest::addColumn<bool>("emptyName");
        QTest::newRow("no file name") << true;
        QTest::newRow("folder missing") << false;
    }

    void logWithoutFileGoesToDebugOutputOnly()
    {
        QFETCH(bool, emptyName);
        LYTest::LYTempAppData appData;
        const QString ini = appData.file(QStringLiteral("config.ini"));
        Rara::LYConfig(ini).setConfigStr(QStringLiteral("G"), QStringLiteral("debug"), QStringLiteral("true"));
        Rara::LYLog::setConfigName(ini, QStringLiteral("G"));
        const QString out = appData.path() + QStringLiteral("/missing/log.txt");
        // With an empty name there is no file to try, while the other row names one in a folder
        // that does not exist.
        Rara::LYLog::setLogFilePathName(emptyName ? QString() : out);

        LYTest::LYLogCapture capture(LYTest::LYLogCapture::ForwardNothing);
        // The result is 0 even though no file could take the line.
        QCOMPARE(Rara::LYLog::logFileOut("a.cpp", "f", 3, "only %s", "here"), 0);
        const QStringList got = capture.lines();
        QCOMPARE(got.size(), 1); // and no complaint about the file
        QVERIFY(got.at(0).endsWith(QStringLiteral(" a.cpp f():3  only here")));
        QVERIFY(!QFile::exists(out));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the full
// class definition.
LY_TEST_MAIN_CORE(TestLYLog)
#include "tst_LYLog.moc"
