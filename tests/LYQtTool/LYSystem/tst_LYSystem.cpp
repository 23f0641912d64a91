/*
 * Tests the system helpers: sleeping, the hardware address, Windows version names, the autostart
 * entry, setting the clock, trimming process memory and finding the title of the playing song.
 * Clock, window list and process memory sit behind interfaces, and the fakes here record calls and
 * play back prepared answers, so the machine is left alone. Autostart entries are really written,
 * but into a temporary XDG_CONFIG_HOME, and are then read back by readEntry() and execArguments(),
 * which reverse the two layers of escaping one after the other.
 */
#include "LYCallWatch.h"
#include "LYClearMemory.h"
#include "LYLogCapture.h"
#include "LYMusicBGM.h"
#include "LYSystem.h"
#include "LYTestMain.h"
#include "platform/LYAdapterAddress.h"
#include "platform/LYAutostartEntry.h"
#include "platform/LYClockSetter.h"
#include "platform/LYLinuxProcessMemory.h"
#include "platform/LYTopLevelWindows.h"
#include "platform/LYWindowsVersion.h"
#include "platform/LYX11TopLevelWindows.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

using namespace Rara;

namespace {

// Records the moments it is given instead of setting the machine's clock, so a test can check both
// the value and that no call was made.
class FakeClock : public LYClockSetter
{
public:
    bool setDateTime(const QDateTime &moment) override
    {
        calls.append(moment);
        return true;
    }
    QList<QDateTime> calls;
};

struct FakeWindow
{
    quintptr handle;
    LYTopLevelWindows::Info info;
};

// A window list, top-most first, that counts how often it is read.
class FakeWindows : public LYTopLevelWindows
{
public:
    // The list is built anew for each call, so changes a test makes to it show up at the next
    // reading. The counters let a test prove that no reading took place.
    QVector<quintptr> windows() override
    {
        ++listReads;
        QVector<quintptr> out;
        for (const FakeWindow &w : list)
            out.append(w.handle);
        return out;
    }
    // A handle that is not in the list gives an empty Info, which is how a closed window looks to
    // the code under test.
    Info info(quintptr window) override
    {
        ++infoReads;
        for (const FakeWindow &w : list)
            if (w.handle == window)
                return w.info;
        return {};
    }
    // Handles count up from 100 by list position. After the list is cleared the count starts at
    // 100 again, so a new window would get the handle of an old one.
    void add(const QString &cls, const QString &image, const QString &title, bool tool = false, bool child = false)
    {
        LYTopLevelWindows::Info i;
        i.className = cls;
        i.imageName = image;
        i.title = title;
        i.toolWindow = tool;
        i.childWindow = child;
        list.append({quintptr(100 + list.size()), i});
    }
    QList<FakeWindow> list;
    int listReads = 0;
    int infoReads = 0;
};

// Plays three processes, of which number 2 refuses to be trimmed. The loads are handed out in
// turn: 70 at the first question, 40 at the second, 0 when none are left.
class FakeMemory : public LYProcessMemory
{
public:
    bool memoryLoad(int *percent) override
    {
        *percent = loads.isEmpty() ? 0 : loads.takeFirst();
        return loadOk;
    }
    // Answers with a refusal, and the cleaning must go on all the same.
    bool enableDebugPrivilege() override
    {
        privilegeAsked = true;
        return false;
    }
    bool processIds(QList<qint64> *pids) override
    {
        *pids = ids;
        return listOk;
    }
    bool emptyWorkingSet(qint64 pid) override
    {
        trimmed.append(pid);
        return pid != 2; // 2 cannot be opened
    }
    QList<int> loads{70, 40};
    bool loadOk = true;
    bool listOk = true;
    bool privilegeAsked = false;
    QList<qint64> ids{1, 2, 3};
    QList<qint64> trimmed;
};

// Reads a desktop entry as a reader following the format would: one
// "Key=Value" per line, string escapes undone; wellFormed turns false on a
// missing group header, a line that is no key, or a key given twice.
QMap<QString, QString> readEntry(const QString &path, bool *wellFormed)
{
    QMap<QString, QString> keys;
    *wellFormed = true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *wellFormed = false;
        return keys;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    if (lines.value(0) != "[Desktop Entry]")
        *wellFormed = false;
    for (int n = 1; n < lines.size(); ++n) {
        const QString line = lines.at(n);
        // A text that ends with a line feed splits into one empty piece more. Only that last one
        // is allowed; a blank line elsewhere counts as malformed.
        if (line.isEmpty() && n == lines.size() - 1)
            break;
        const int eq = line.indexOf('=');
        // Zero means an empty key and -1 a line without an equals sign. A repeated key is caught
        // here too, which is how a smuggled second Exec line would show.
        if (eq <= 0 || keys.contains(line.left(eq))) {
            *wellFormed = false;
            continue;
        }
        QString value;
        const QString raw = line.mid(eq + 1);
        for (int i = 0; i < raw.size(); ++i) {
            // A backslash at the very end has nothing to escape and is kept as it stands.
            if (raw.at(i) != '\\' || i + 1 == raw.size()) {
                value += raw.at(i);
                continue;
            }
            // Only the string layer is undone here. For a file text of \\$ the result is \$, and
            // execArguments() then turns that into a plain $.
            const QChar e = raw.at(++i);
            if (e == 's')
                value += ' ';
            else if (e == 'n')
                value += '\n';
            else if (e == 't')
                value += '\t';
            else if (e == 'r')
                value += '\r';
            else if (e == '\\')
                value += '\\';
            else
                value += QString('\\') + e; // not a string escape: left for the Exec rules
        }
        keys.insert(line.left(eq), value);
    }
    return keys;
}

// Splits an Exec value into arguments by the format's quoting rules; sets
// ok false on an unquoted reserved character, a bad escape or a field code.
QStringList execArguments(const QString &exec, bool *ok)
{
    *ok = true;
    QStringList args;
    int i = 0;
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // Past the end it yields a null character, so an escape or percent sign in last position is
    // found to be bad without reading outside the text.
    auto at = [&exec](int k) { return k < exec.size() ? exec.at(k) : QChar(); };
    while (i < exec.size()) {
        if (exec.at(i) == ' ') {
            ++i;
            continue;
        }
        QString arg;
        if (exec.at(i) == '"') {
            ++i;
            for (; i < exec.size() && exec.at(i) != '"'; ++i) {
                if (exec.at(i) == '\\') {
                    const QChar e = at(++i);
                    // Inside quotes a backslash may stand only before these four characters;
                    // another one after it makes the value invalid.
                    if (!QStringLiteral("\"`$\\").contains(e))
                        *ok = false;
                    arg += e;
                } else if (exec.at(i) == '%') {
                    // A doubled percent sign is a literal one. A single one would start a field
                    // code such as %f, which a launcher replaces with something else.
                    if (at(++i) != '%')
                        *ok = false;
                    arg += '%';
                } else {
                    arg += exec.at(i);
                }
            }
            // The loop ran out of text before it met the closing quote. The step after this then
            // skips the quote, or moves past the end and stops the outer loop.
            if (i >= exec.size())
                *ok = false; // unterminated
            ++i;
        } else {
            for (; i < exec.size() && exec.at(i) != ' '; ++i) {
                // Without quotes no reserved character and no percent sign may occur, so a path
                // with such characters passes only if the writer quoted it.
                if (reserved.contains(exec.at(i)) || exec.at(i) == '%')
                    *ok = false;
                arg += exec.at(i);
            }
        }
        args.append(arg);
    }
    return args;
}

} // namespace

// The autostart tests point XDG_CONFIG_HOME at a folder of their own and unset it at the end.
class tst_LYSystem : public QObject
{
    Q_OBJECT

private slots:
    void mSleep_data();
    void mSleep();
    void mSleep_negativeReturns();

    void mac_fromInterfaces();
    void mac_machineForm();
    void windowsWord_data();
    void windowsWord();
    void windowsPlatform_unknownHere();

    void autoRun_entryIsValid_data();
    void autoRun_entryIsValid();
    void autoRun_offKeepsEntryWithoutCommand();
    void autoRun_emptyNameWritesNothing();
    void autoRun_relativeConfigHomeIgnored();

    void setDateTime_setsLocalMoment();
    void setDateTime_invalidChangesNothing_data();
    void setDateTime_invalidChangesNothing();

    void clearMemory_linesAndTrims();
    void clearMemory_failures_data();
    void clearMemory_failures();
    void linuxProcessMemory();

    void music_findsEachPlayer_data();
    void music_findsEachPlayer();
    void music_secondCallStaysOnWindow();
    void music_endOfListIsFinal();
    void music_startSkipsToolAndChildWindows();
    void music_windowGoneEndsScan();
    void music_realPauses();
    void x11_noDisplayNoWindows();
};

void tst_LYSystem::mSleep_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("120") << 120;
}

void tst_LYSystem::mSleep()
{
    QFETCH(int, ms);
    QElapsedTimer t;
    t.start();
    LYSystem().mSleep(ms);
    // Only the lower limit is checked: a sleep may take longer on a busy machine but must not end
    // early.
    QVERIFY2(t.elapsed() >= ms, qPrintable(QString::number(t.elapsed())));
}

// The call runs under a watch because a wrong answer here would be a sleep that lasts practically
// for ever, and the test has to end anyway.
void tst_LYSystem::mSleep_negativeReturns()
{
    // No sleep at all, rather than a negative one taken as a huge one.
    QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([] { LYSystem().mSleep(-1); }), "the sleep did not return");
}

void tst_LYSystem::mac_fromInterfaces()
{
    // No interface at all gives the all-zero address, while an interface without a hardware
    // address gives an empty text. The two cases must stay distinct.
    QCOMPARE(LYAdapterAddress::fromInterfaces({}), QString("00:00:00:00:00:00"));
    QCOMPARE(LYAdapterAddress::fromInterfaces({QNetworkInterface()}), QString()); // no hardware address
    // The loopback interface of Linux has an all-zero hardware address, which makes it a
    // predictable real one. The test goes on without it where there is no lo.
    const QNetworkInterface lo = QNetworkInterface::interfaceFromName("lo");
    if (lo.isValid()) {
        QCOMPARE(LYAdapterAddress::fromInterfaces({lo}), QString("00:00:00:00:00:00"));
        // The zeros of lo do not stand once an interface without an address follows: the answer is
        // empty.
        QCOMPARE(LYAdapterAddress::fromInterfaces({lo, QNetworkInterface()}), QString());
    }
}

void tst_LYSystem::mac_machineForm()
{
    // The machine's address is not known in advance, so only its form is checked: six pairs of
    // upper-case hex digits with colons, or nothing.
    const QString mac = LYSystem().getLocalmachineMac();
    QVERIFY2(mac.isEmpty() || QRegularExpression("^([0-9A-F]{2}:){5}[0-9A-F]{2}$").match(mac).hasMatch(),
             qPrintable(mac));
}

void tst_LYSystem::windowsWord_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("word");
    QTest::newRow("2000") << 5 << 0 << "windows2000";
    QTest::newRow("XP") << 5 << 1 << "windowsXP";
    QTest::newRow("2003") << 5 << 2 << "windows2003";
    QTest::newRow("Vista") << 6 << 0 << "windowsVISTA";
    QTest::newRow("7") << 6 << 1 << "windows7";
    QTest::newRow("8") << 6 << 2 << "windows8";
    QTest::newRow("8.1") << 6 << 3 << "windows8.1";
    QTest::newRow("10") << 10 << 0 << "windows10";
    // The word is spelt "unknow" in the result and compared exactly, so correcting the spelling
    // would break the comparison.
    QTest::newRow("other") << 4 << 0 << "unknow";
}

void tst_LYSystem::windowsWord()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, word);
    // The same numbers are tried again under another system's name, so the system type has to be
    // checked and not only the version.
    QCOMPARE(LYWindowsVersion::word(QOperatingSystemVersion(QOperatingSystemVersion::Windows, major, minor)), word);
    QCOMPARE(LYWindowsVersion::word(QOperatingSystemVersion(QOperatingSystemVersion::MacOS, major, minor)),
             QString("unknow"));
}

void tst_LYSystem::windowsPlatform_unknownHere()
{
    // This also demands the message: the test fails if it is not logged.
    QTest::ignoreMessage(QtDebugMsg, "windowsPlatform:unknow");
    QCOMPARE(LYSystem().getWindowsPlatform(), QString("unknow"));
}

void tst_LYSystem::autoRun_entryIsValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "Deveruv" << "/opt/deveruv/Deveruv";
    QTest::newRow("blanks") << "My App" << "/opt/my app/run me";
    // Quotes need no escaping in Name, but in Exec a double quote must be escaped inside the
    // quoted argument.
    QTest::newRow("quotes") << "say \"hi\" 'x'" << "/opt/a\"b'c/d";
    // Each percent sign has to be doubled in Exec: /opt/%f/%%u% is written as /opt/%%f/%%%%u%%. In
    // Name it has no special meaning.
    QTest::newRow("percent") << "100% app" << "/opt/%f/%%u%";
    // A raw line feed would end the value and let the rest count as a second Exec line and a new
    // group. Written as backslash and n it stays part of the value, and readEntry() finds no
    // repeated key.
    QTest::newRow("newlines") << "a\nExec=/bin/evil\n[X]" << "/opt/a\nExec=/bin/evil";
    QTest::newRow("shell characters") << "x;y" << "/opt/$HOME/`id`/a\\b;c|d&e>f";
    QTest::newRow("leading blank, tab") << " \tname\r" << "/opt/t\tab";
    // The name also leads to the file name, so its slashes and dots must not lead out of the
    // autostart folder.
    QTest::newRow("slashes in name") << "../../escape/x" << "/opt/x";
    // A dot in front would make the file hidden.
    QTest::newRow("dot name") << "." << "/opt/x";
}

void tst_LYSystem::autoRun_entryIsValid()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    LYSystem::AutoRunWithSystem(true, name, path);

    const QDir autostart(config.path() + "/autostart");
    // Hidden files are listed as well, so that one written by mistake is counted and fails the
    // test.
    const QStringList files = autostart.entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(".desktop"));
    QVERIFY(!files.first().startsWith('.'));
    // Nothing but the autostart folder may appear beside it, which shows that a name with ../
    // created no file or folder at this level.
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList("autostart"));

    bool wellFormed = false;
    const QMap<QString, QString> keys = readEntry(autostart.filePath(files.first()), &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(keys.value("Type"), QString("Application"));
    QCOMPARE(keys.value("Name"), name);
    QVERIFY(!keys.contains("Hidden"));
    bool ok = false;
    // The whole path must come back as one argument. A blank that splits it or a character that
    // was not escaped would give another list or turn ok false.
    QCOMPARE(execArguments(keys.value("Exec"), &ok), QStringList(path));
    QVERIFY(ok);
    qunsetenv("XDG_CONFIG_HOME");
}

void tst_LYSystem::autoRun_offKeepsEntryWithoutCommand()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString entry = LYAutostartEntry::entryPath("Deveruv");
    QVERIFY(entry.startsWith(config.path() + "/autostart/"));

    LYSystem::AutoRunWithSystem(true, "Deveruv", "/opt/deveruv/Deveruv");
    // Switching off does not delete the file. The entry stays with its name, gets Hidden=true and
    // loses its command.
    LYSystem::AutoRunWithSystem(false, "Deveruv", "/opt/deveruv/Deveruv");
    bool wellFormed = false;
    QMap<QString, QString> keys = readEntry(entry, &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(keys.value("Name"), QString("Deveruv"));
    QCOMPARE(keys.value("Exec"), QString()); // present, without a command
    QCOMPARE(keys.value("Hidden"), QString("true"));

    // Switching on again must take the Hidden key away, or the entry would stay disabled in spite
    // of its command.
    LYSystem::AutoRunWithSystem(true, "Deveruv", "/opt/deveruv/Deveruv");
    keys = readEntry(entry, &wellFormed);
    QVERIFY(!keys.contains("Hidden"));
    // The command is quoted even when the path has no character that needs it.
    QCOMPARE(keys.value("Exec"), QString("\"/opt/deveruv/Deveruv\""));
    qunsetenv("XDG_CONFIG_HOME");
}

void tst_LYSystem::autoRun_emptyNameWritesNothing()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // A direct call shows the refusal, which the next line's call cannot, as its result is not
    // looked at.
    QVERIFY(!LYAutostartEntry::setValue(QString(), "/opt/x"));
    LYSystem::AutoRunWithSystem(true, QString(), "/opt/x");
    QCOMPARE(QDir(config.path() + "/autostart").entryList(QDir::Files | QDir::Hidden), QStringList());
    qunsetenv("XDG_CONFIG_HOME");
}

void tst_LYSystem::autoRun_relativeConfigHomeIgnored()
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    // The XDG rules require an absolute path, so a relative one is treated as unset and the folder
    // falls back to .config under HOME.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(LYAutostartEntry::folder(), home.path() + "/.config/autostart");
    qputenv("HOME", oldHome);
    qunsetenv("XDG_CONFIG_HOME");
}

void tst_LYSystem::setDateTime_setsLocalMoment()
{
    FakeClock clock;
    // The parts are year, month, day, hour, minute and second in local time. 09:07:02 at UTC+8 is
    // 01:07:02 UTC, on the same day.
    LYSystem::SetSystemDateTime(2017, 3, 5, 9, 7, 2, clock);
    QCOMPARE(clock.calls.size(), 1);
    // Local time in the tests' zone (UTC+8).
    QCOMPARE(clock.calls.first().toUTC(), QDateTime(QDate(2017, 3, 5), QTime(1, 7, 2), Qt::UTC));
}

void tst_LYSystem::setDateTime_invalidChangesNothing_data()
{
    QTest::addColumn<QList<int>>("v");
    QTest::newRow("month 13") << QList<int>{2017, 13, 5, 9, 7, 2};
    // Values out of range are refused and not carried over: 30 February does not become 2 March,
    // and hour 24 does not become midnight of the next day.
    QTest::newRow("30 February") << QList<int>{2017, 2, 30, 9, 7, 2};
    QTest::newRow("hour 24") << QList<int>{2017, 3, 5, 24, 0, 0};
    QTest::newRow("minute 60") << QList<int>{2017, 3, 5, 9, 60, 2};
    QTest::newRow("second -1") << QList<int>{2017, 3, 5, 9, 7, -1};
}

void tst_LYSystem::setDateTime_invalidChangesNothing()
{
    QFETCH(QList<int>, v);
    FakeClock clock;
    // The refusal must be logged, or the test fails; together with the empty call list this shows
    // that the clock was left alone on purpose.
    QTest::ignoreMessage(QtDebugMsg, "set date and time: not a valid local time");
    LYSystem::SetSystemDateTime(v[0], v[1], v[2], v[3], v[4], v[5], clock);
    QVERIFY(clock.calls.isEmpty());
}

void tst_LYSystem::clearMemory_linesAndTrims()
{
    FakeMemory memory;
    // The capture has to exist before the cleaner, because the constructor already does the whole
    // run. It ends before the checks, so their output is not swallowed.
    std::unique_ptr<LYTest::LYLogCapture> capture(new LYTest::LYLogCapture(LYTest::LYLogCapture::ForwardNothing));
    LYClearMemory cleaner(memory);
    const QStringList logged = capture->lines();
    capture.reset();

    QVERIFY(memory.privilegeAsked);
    // The refusal for process 2 must not stop the loop, so 3 is in the list too.
    QCOMPARE(memory.trimmed, QList<qint64>({1, 2, 3})); // 2 could not be opened; the rest go on
    QCOMPARE(logged.size(), 5);
    QCOMPARE(logged.at(0), QString("Before Cleaning"));
    QCOMPARE(logged.at(1), QString("GlobalMemoryStatusEx Successed! memory in use: 70%"));
    // The time differs from run to run, so only its form is checked; e, plus and minus allow for
    // very short times in exponent form.
    QVERIFY2(QRegularExpression("^Clean Completed, in seconds: [0-9.e+-]+$").match(logged.at(2)).hasMatch(),
             qPrintable(logged.at(2)));
    QCOMPARE(logged.at(3), QString("After Cleaning"));
    QCOMPARE(logged.at(4), QString("GlobalMemoryStatusEx Successed! memory in use: 40%"));
}

void tst_LYSystem::clearMemory_failures_data()
{
    QTest::addColumn<bool>("loadOk");
    QTest::addColumn<bool>("listOk");
    QTest::addColumn<QStringList>("lines");
    // Without a process list the run ends at "Clean Failed!" and there is no "After Cleaning"
    // part. A failed memory reading, in the next row, is logged but does not end the run by
    // itself.
    QTest::newRow("no process list") << true << false
        << QStringList{"Before Cleaning", "GlobalMemoryStatusEx Successed! memory in use: 70%", "Clean Failed!"};
    QTest::newRow("no memory status") << false << false
        << QStringList{"Before Cleaning", "GlobalMemoryStatusEx Failed!", "Clean Failed!"};
}

void tst_LYSystem::clearMemory_failures()
{
    QFETCH(bool, loadOk);
    QFETCH(bool, listOk);
    QFETCH(QStringList, lines);
    FakeMemory memory;
    // The flags must be set before the cleaner is created, since its constructor uses them at
    // once.
    memory.loadOk = loadOk;
    memory.listOk = listOk;
    std::unique_ptr<LYTest::LYLogCapture> capture(new LYTest::LYLogCapture(LYTest::LYLogCapture::ForwardNothing));
    LYClearMemory cleaner(memory);
    const QStringList logged = capture->lines();
    capture.reset();
    QCOMPARE(logged, lines);
    QVERIFY(memory.trimmed.isEmpty());
}

void tst_LYSystem::linuxProcessMemory()
{
    // Only this process is ever trimmed here: the machine is shared.
    LYLinuxProcessMemory real;
    // Starts outside the valid range, so a call that reports success without setting the value is
    // noticed.
    int load = -1;
    QVERIFY(real.memoryLoad(&load));
    QVERIFY(load >= 0 && load <= 100);
    QList<qint64> pids;
    QVERIFY(real.processIds(&pids));
    QVERIFY(pids.contains(qint64(::getpid())));
    QVERIFY(real.emptyWorkingSet(::getpid()));
    // The number lies far above the highest process id that Linux gives out, so it cannot belong
    // to a running process by chance.
    QVERIFY(!real.emptyWorkingSet(0x7ffffff0)); // no such process
}

void tst_LYSystem::music_findsEachPlayer_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    const QString kugou = QString::fromUtf8("\xe9\x85\xb7\xe7\x8b\x97"); // the brand's two characters
    // The image may be a full path; only its file name appears in the brackets.
    QTest::newRow("QQ Music") << "/opt/q/QQMusic.exe" << "TXGuiFoundation" << "Song - Singer"
                              << "[QQMusic.exe]Song - Singer";
    QTest::newRow("KuGou") << "KuGou.exe" << "kugou_ui" << "Song - " + kugou
                           << "[KuGou.exe]Song - " + kugou;
    // The text in brackets is a fixed label, not the image name cloudmusic.exe, and the blanks
    // around the title are kept.
    QTest::newRow("NetEase") << "cloudmusic.exe" << "OrpheusBrowserHost" << "  Song  "
                             << "[163Music.exe]  Song  ";
    QTest::newRow("Baidu") << "BaiduMusic.exe" << "#32770" << "Song" << "[BaiduMusic.exe]Song";
    QTest::newRow("Kuwo") << "KwMusic.exe" << "kwmusicmaindlg" << "Song-Singer-Kuwo"
                          << "[KwMusic.exe]Song-Singer-Kuwo";
}

void tst_LYSystem::music_findsEachPlayer()
{
    QFETCH(QString, image);
    QFETCH(QString, cls);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    // The list runs from the top down. Windows that each lack one feature stand before the real
    // one, so a condition dropped from the search would bring up a wrong title.
    auto windows = std::make_shared<FakeWindows>();
    windows->add("Editor", "/usr/bin/editor", "notes.txt");
    windows->add(cls, image, "tool " + title, true);        // a tool window of the player
    // The class alone is not enough: the program's file name has to fit as well.
    windows->add(cls, "/usr/bin/other", title);              // right class, other program
    windows->add(cls.toUpper(), image, title);               // class compared case-sensitively
    windows->add(cls, image, QString());                     // no title
    windows->add("kugou_ui", "KuGou.exe", "Song without the brand"); // KuGou: title lacks the mark
    // An empty image name stands for a window whose program is not told, and it must not be taken
    // for a player.
    windows->add(cls, QString(), title);                     // this process's own window
    windows->add(cls, image, title);
    // A second match further down shows that the search stops at the first one.
    windows->add(cls, image, "later window");

    // The two zeros switch off the pauses between windows, which music_realPauses() measures.
    LYMusicBGM bgm(windows, 0, 0);
    QCOMPARE(bgm.getCurrentMusicName(), expected);
}

void tst_LYSystem::music_secondCallStaysOnWindow()
{
    auto windows = std::make_shared<FakeWindows>();
    windows->add("Editor", "/usr/bin/editor", "notes.txt");
    windows->add("kwmusicmaindlg", "KwMusic.exe", "First");
    LYMusicBGM bgm(windows, 0, 0);
    QCOMPARE(bgm.getCurrentMusicName(), QString("[KwMusic.exe]First"));

    // A player window appearing above is not seen: the scan does not restart.
    windows->list.prepend({quintptr(1), windows->list.first().info});
    // The new top window becomes a copy of the player, titled "Above", while the player found
    // before moves to index 2 and changes its title to "Second". Its handle is still 101.
    windows->list.first().info = windows->list.at(2).info;
    windows->list.first().info.title = "Above";
    windows->list[2].info.title = "Second";
    windows->infoReads = 0;
    QCOMPARE(bgm.getCurrentMusicName(), QString("[KwMusic.exe]Second"));
    // One reading means that the remembered window was asked directly and the list was not walked
    // again.
    QCOMPARE(windows->infoReads, 1);

    // A copy carries on from the same place.
    LYMusicBGM copy = bgm;
    QCOMPARE(copy.getCurrentMusicName(), QString("[KwMusic.exe]Second"));
}

void tst_LYSystem::music_endOfListIsFinal()
{
    auto windows = std::make_shared<FakeWindows>();
    windows->add("Editor", "/usr/bin/editor", "notes.txt");
    windows->add("Shell", "/usr/bin/shell", "~");
    LYMusicBGM bgm(windows, 0, 0);
    QCOMPARE(bgm.getCurrentMusicName(), QString());

    windows->add("kwmusicmaindlg", "KwMusic.exe", "Now playing");
    // Both counters are reset here so that they show the second call alone.
    windows->listReads = windows->infoReads = 0;
    QCOMPARE(bgm.getCurrentMusicName(), QString());
    // Once the end was reached the object does not look again, not even at the list, although a
    // player is there by now. A new object starts a new scan and finds it.
    QCOMPARE(windows->listReads + windows->infoReads, 0);
    QCOMPARE(LYMusicBGM(windows, 0, 0).getCurrentMusicName(), QString("[KwMusic.exe]Now playing"));
}

void tst_LYSystem::music_startSkipsToolAndChildWindows()
{
    auto windows = std::make_shared<FakeWindows>();
    windows->add("kwmusicmaindlg", "KwMusic.exe", "Tool", true);
    // The last two arguments of add() are tool and child, so this is a child window that is not a
    // tool window.
    windows->add("kwmusicmaindlg", "KwMusic.exe", "Child", false, true);
    windows->add("kwmusicmaindlg", "KwMusic.exe", "Main");
    QCOMPARE(LYMusicBGM(windows, 0, 0).getCurrentMusicName(), QString("[KwMusic.exe]Main"));

    // With nothing but a tool window, or no window at all, there is no place to start from and the
    // title is empty.
    auto tools = std::make_shared<FakeWindows>();
    tools->add("kwmusicmaindlg", "KwMusic.exe", "Tool", true);
    QCOMPARE(LYMusicBGM(tools, 0, 0).getCurrentMusicName(), QString());
    QCOMPARE(LYMusicBGM(std::make_shared<FakeWindows>(), 0, 0).getCurrentMusicName(), QString());
}

void tst_LYSystem::music_windowGoneEndsScan()
{
    auto windows = std::make_shared<FakeWindows>();
    windows->add("kwmusicmaindlg", "KwMusic.exe", "Song");
    LYMusicBGM bgm(windows, 0, 0);
    QCOMPARE(bgm.getCurrentMusicName(), QString("[KwMusic.exe]Song"));
    windows->list.clear();
    windows->add("kwmusicmaindlg", "KwMusic.exe", "Song"); // same title, new window
    // add() gave the new window the handle 100 once more, because the list had been cleared.
    // Another handle is needed for it to count as a different window.
    windows->list.first().handle = 999;
    // The remembered handle no longer leads to a player. The scan ends there and does not pick up
    // the new window, even with the same title.
    QCOMPARE(bgm.getCurrentMusicName(), QString());
}

void tst_LYSystem::music_realPauses()
{
    auto windows = std::make_shared<FakeWindows>();
    windows->add("A", "/usr/bin/a", "a");
    windows->add("T", "/usr/bin/t", "t", true);
    windows->add("B", "/usr/bin/b", "b");
    QElapsedTimer t;
    t.start();
    // Without the two arguments the object uses its normal pauses, and a list without a player
    // makes it go through to the end.
    QCOMPARE(LYMusicBGM(windows).getCurrentMusicName(), QString());
    // Two windows stepped over, one tool window passed over.
    QVERIFY2(t.elapsed() >= 2 * LYMusicBGM::kStepPauseMs + LYMusicBGM::kPassPauseMs,
             qPrintable(QString::number(t.elapsed())));
}

void tst_LYSystem::x11_noDisplayNoWindows()
{
    const QByteArray display = qgetenv("DISPLAY");
    // Without DISPLAY no X server can be reached, so the real window list has to cope with having
    // no connection: no windows, and an empty Info for a made-up handle.
    qunsetenv("DISPLAY");
    LYX11TopLevelWindows x11;
    QVERIFY(x11.windows().isEmpty());
    QCOMPARE(x11.info(42).title, QString());
    QCOMPARE(LYMusicBGM().getCurrentMusicName(), QString());
    // Restored only if it had a value, so that a variable that was unset does not come back as an
    // empty one.
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

LY_TEST_MAIN_CORE(tst_LYSystem)
#include "tst_LYSystem.moc"
