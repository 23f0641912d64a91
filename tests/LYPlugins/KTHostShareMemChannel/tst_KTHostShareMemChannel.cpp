/*
 * Checks the channel through which programs append text messages to a fixed-size shared memory
 * block that a host reads and empties. Typically a test puts a LYFakeHostBlock and a channel on
 * the same name, writes through the channel and reads the bytes through the host. A message that
 * does not fit yet waits in the channel until takeContent() makes room, and waiting() falling to 0
 * shows that it went in. The executable also plays the second process: main() sends --writer and
 * --other-run to functions whose exit codes the parent tests check.
 */
#include "HostShareMemChannel.h"
#include "HostShareMemLock.h"
#include "LYFakeHostBlock.h"
#include "LYLogCapture.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

using LYTest::LYFakeHostBlock;

namespace {

// Counts the closing NUL, so the longest text the block can hold is Size - 1 bytes.
const int Size = HostShareMemChannel::kBlockSize;

// The short retry interval gets waiting messages into the block soon after the host empties it,
// well inside the tests' 10 second waits.
HostShareMemChannel::Options options(const std::wstring &name)
{
    HostShareMemChannel::Options o;
    o.name = name;
    o.retryMs = 10;
    return o;
}

// A second program writing into the block: count messages tagged with its
// name, as fast as the channel takes them.
int writerMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QByteArray tag(argv[3]);
    const int count = QByteArray(argv[4]).toInt();
    HostShareMemChannel::Options o = options(name.toStdWString());
    o.retryMs = 1;
    // Every message may have to wait at once, so the queue must hold them all; a smaller limit
    // would drop the oldest and the parent would miss numbers.
    o.queueLimit = count;
    o.lockWaitMs = 10000;
    HostShareMemChannel channel(o);
    if (!channel.isOpen())
        return 2;
    for (int i = 0; i < count; ++i) {
        const QByteArray message = QJsonDocument(QJsonObject{{QStringLiteral("from"), QString::fromLatin1(tag)},
                                                             {QStringLiteral("n"), i},
                                                             {QStringLiteral("pad"), QString(40, QLatin1Char('p'))}})
                                       .toJson(QJsonDocument::Compact);
        // The result is not needed: false here means that the message waits in the queue, and the
        // last line waits for the queue to empty.
        channel.appendText(message);
    }
    // Waiting messages live in this process, so it must not exit before they are written. Exit
    // code 3 tells the parent that some were still waiting after 60 seconds.
    return LYTest::waitFor([&] { return channel.waiting() == 0; }, 60000) ? 0 : 3;
}

const QByteArray kThisRun = "{\"from\":\"this run\"}";
const QByteArray kOtherRun = "{\"from\":\"other run\"}";

// A test process of another suite, run beside this one: an app-data folder
// and run names of its own, as the test kit gives every run. Its programs'
// side writes one message on the default block. 0 when its main program's
// side got that message and nothing of this run; 4 when it saw this run's.
int otherRunMain(int argc, char *argv[])
{
    QTemporaryDir appData;
    if (!appData.isValid())
        return 2;
    // The folder and the run names are set before defaultName() is asked for, since the block's
    // name depends on the run.
    qputenv("APPDATA", QFile::encodeName(appData.path()));
    LYTest::claimRunNames();
    QCoreApplication app(argc, argv);
    LYFakeHostBlock host(HostShareMemChannel::defaultName());
    if (!host.data())
        return 2;
    // Read before this run writes anything, so finding kThisRun here can only mean that both runs
    // share one block.
    const QByteArray before = host.content();
    HostShareMemChannel channel;
    if (!channel.appendText(kOtherRun) || !host.content().endsWith(kOtherRun))
        return 3;
    return before.contains(kThisRun) ? 4 : 0;
}

} // namespace

class TestKTHostShareMemChannel : public QObject
{
    Q_OBJECT
private slots:
    void messagesFollowEachOther()
    {
        LYFakeHostBlock host(LYFakeHostBlock::uniqueName("row"));
        QVERIFY(host.data());
        std::memset(host.data(), 0, Size);
        // uniqueName() gives the same name for the same tag within a run, so host and channel meet
        // on one block.
        HostShareMemChannel channel(options(LYFakeHostBlock::uniqueName("row")));
        QVERIFY(channel.appendText("{\"a\":1}"));
        QVERIFY(channel.appendText(QByteArray("{\"b\":\"二\"}")));
        const QByteArray expected = QByteArray("{\"a\":1}") + QByteArray("{\"b\":\"二\"}");
        QCOMPARE(host.content(), expected);
        // The NUL right behind the text marks where the next message is to go.
        QCOMPARE(host.data()[expected.size()], '\0');
    }

    void openingKeepsTextAlreadyThere()
    {
        LYFakeHostBlock host(LYFakeHostBlock::uniqueName("keep"));
        std::memset(host.data(), 0, Size);
        // Written before the channel opens, to show that opening does not clear the block.
        std::strcpy(host.data(), "earlier");
        HostShareMemChannel channel(options(LYFakeHostBlock::uniqueName("keep")));
        QCOMPARE(host.content(), QByteArray("earlier"));
        QVERIFY(channel.appendText("+next"));
        QCOMPARE(host.content(), QByteArray("earlier+next"));
    }

    void exactFitIsWrittenOneMoreWaitsForTheHost()
    {
        LYFakeHostBlock host(LYFakeHostBlock::uniqueName("fit"));
        std::memset(host.data(), 0, Size);
        std::strcpy(host.data(), "head");
        HostShareMemChannel channel(options(LYFakeHostBlock::uniqueName("fit")));
        // What is left after the 4 bytes of "head" and the closing NUL. A message of room bytes
        // fills the block to the last usable byte.
        const int room = Size - 4 - 1;
        // One byte too many: false does not mean lost. The message waits whole, and no part of it
        // is written.
        QVERIFY(!channel.appendText(QByteArray(room + 1, 'y')));
        QCOMPARE(host.content(), QByteArray("head"));
        QCOMPARE(channel.waiting(), 1);
        // The last byte of the block stays the NUL: nothing was written past it.
        QCOMPARE(host.data()[Size - 1], '\0');

        // Once the host has emptied the block, the waiting message goes in whole.
        QCOMPARE(host.takeContent(), QByteArray("head"));
        QVERIFY(LYTest::waitFor([&] { return channel.waiting() == 0; }, 10000));
        QCOMPARE(host.content(), QByteArray(room + 1, 'y'));

        host.takeContent();
        std::strcpy(host.data(), "head");
        // 4 + room = Size - 1, so this fits exactly and is written at once.
        QVERIFY(channel.appendText(QByteArray(room, 'z')));
        QCOMPARE(host.content().size(), Size - 1);
        QCOMPARE(host.data()[Size - 1], '\0');
    }

    void laterMessagesWaitBehindEarlierOnes()
    {
        LYFakeHostBlock host(LYFakeHostBlock::uniqueName("order"));
        std::memset(host.data(), 0, Size);
        std::memset(host.data(), 'h', Size - 3); // two bytes of room
        HostShareMemChannel channel(options(LYFakeHostBlock::uniqueName("order")));
        // Needs 5 bytes where 2 are free, so it has to wait.
        QVERIFY(!channel.appendText("first"));
        // Would fit now, but must not overtake the first.
        QVERIFY(!channel.appendText("2"));
        host.takeContent();
        QVERIFY(LYTest::waitFor([&] { return channel.waiting() == 0; }, 10000));
        QCOMPARE(host.content(), QByteArray("first2"));
    }

    void blockWithoutNulCountsAsFull()
    {
        LYFakeHostBlock host(LYFakeHostBlock::uniqueName("full"));
        // With no NUL anywhere, the search for the end of the text must stop at Size. The check
        // below compares raw bytes, to see that none of them changed.
        std::memset(host.data(), 'f', Size);
        HostShareMemChannel channel(options(LYFakeHostBlock::uniqueName("full")));
        QVERIFY(!channel.appendText("x"));
        QCOMPARE(QByteArray(host.data(), Size), QByteArray(Size, 'f'));
    }

    void neverFittingMessageIsDroppedAndLogged()
    {
        LYFakeHostBlock host(LYFakeHostBlock::uniqueName("huge"));
        std::memset(host.data(), 0, Size);
        HostShareMemChannel channel(options(LYFakeHostBlock::uniqueName("huge")));
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);
        // Size bytes and a NUL do not fit even into an empty block. Queued, such a message would
        // hold up all later ones for good, so it is dropped and logged instead.
        QVERIFY(!channel.appendText(QByteArray(Size, 'x')));
        QCOMPARE(channel.waiting(), 0);
        QCOMPARE(log.count(QStringLiteral("can never fit")), 1);
        QCOMPARE(host.content(), QByteArray());
        // A full block still takes a message of exactly the block's size less its NUL.
        QVERIFY(channel.appendText(QByteArray(Size - 1, 'x')));
    }

    void fullQueueDropsTheOldest()
    {
        LYFakeHostBlock host(LYFakeHostBlock::uniqueName("queue"));
        // Text up to the last usable byte: nothing more fits, so all three messages below go to
        // the queue.
        std::memset(host.data(), 'f', Size - 1);
        host.data()[Size - 1] = '\0';
        HostShareMemChannel::Options o = options(LYFakeHostBlock::uniqueName("queue"));
        // With room for two, the arrival of "3" pushes out "1", and "23" reaches the host.
        o.queueLimit = 2;
        HostShareMemChannel channel(o);
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);
        channel.appendText("1");
        channel.appendText("2");
        channel.appendText("3");
        QCOMPARE(channel.waiting(), 2);
        QCOMPARE(log.count(QStringLiteral("oldest message")), 1);
        host.takeContent();
        QVERIFY(LYTest::waitFor([&] { return channel.waiting() == 0; }, 10000));
        QCOMPARE(host.content(), QByteArray("23"));
    }

    void unavailableBlockTakesNothing()
    {
        HostShareMemChannel::Options o;
        // No block opens under this name, as isOpen() shows. A message is then refused and not
        // queued, since nothing would ever take it.
        o.name = L"bad/name";
        LYTest::LYLogCapture log(LYTest::LYLogCapture::ForwardNothing);
        HostShareMemChannel channel(o);
        QVERIFY(!channel.isOpen());
        QVERIFY(!channel.appendText("x"));
        QCOMPARE(channel.waiting(), 0);
    }

    void writerWaitsWhileTheHostHoldsTheLock()
    {
        const std::wstring name = LYFakeHostBlock::uniqueName("lock");
        LYFakeHostBlock host(name);
        std::memset(host.data(), 0, Size);
        HostShareMemChannel::Options o = options(name);
        // Kept short so that appendText() soon gives up on the held lock and queues the message
        // instead of blocking the test.
        o.lockWaitMs = 20;
        HostShareMemChannel channel(o);
        {
            // The main program in the middle of its read-and-empty step.
            HostShareMemLock hostLock(QString::fromStdWString(name));
            QVERIFY(hostLock.lock(1000));
            QVERIFY(!channel.appendText("waits"));
            // Long enough for several retries at 10 ms apart with up to 20 ms of waiting for the
            // lock; none of them may write.
            QTest::qWait(100);
            QCOMPARE(host.content(), QByteArray());
        }
        // The lock went with its scope, so the next retry gets it and writes the message.
        QVERIFY(LYTest::waitFor([&] { return channel.waiting() == 0; }, 10000));
        QCOMPARE(host.content(), QByteArray("waits"));
    }

    // Two suites at once on one machine: the programs of each run write to
    // the block of that run's main program only.
    void anotherRunKeepsToABlockOfItsOwn()
    {
        LYFakeHostBlock host(HostShareMemChannel::defaultName());
        QVERIFY(host.data());
        std::memset(host.data(), 0, Size);
        HostShareMemChannel channel; // as the programs open it
        QVERIFY(channel.appendText(kThisRun));

        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        // The child claims run names of its own, so its default block must be a different one.
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--other-run")});
        QVERIFY(other.waitForFinished(60000));
        // An exact match shows that the child's message did not land here; its exit code 0 below
        // shows that ours did not land there.
        QCOMPARE(host.content(), kThisRun);
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.exitCode(), 0);
    }

    // Outside a test run the programs keep the main program's block.
    void withoutARunNameTheMainProgramsBlock_data()
    {
        QTest::addColumn<bool>("set");
        QTest::newRow("unset") << false;
        QTest::newRow("empty") << true;
    }
    void withoutARunNameTheMainProgramsBlock()
    {
        QFETCH(bool, set);
        const QByteArray run = qgetenv("DEVERUV_HOST_BLOCK");
        if (set)
            qputenv("DEVERUV_HOST_BLOCK", QByteArray());
        else
            qunsetenv("DEVERUV_HOST_BLOCK");
        const QString name = QString::fromStdWString(HostShareMemChannel::defaultName());
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests would run without their run name.
        qputenv("DEVERUV_HOST_BLOCK", run);
        QCOMPARE(name, QStringLiteral("22345578-0B4B-4e9f-AAA4-19D29CC9416Z"));
    }

    void twoProgramsAppendingAtOnceLoseNothing()
    {
        const std::wstring name = LYFakeHostBlock::uniqueName("two");
        LYFakeHostBlock host(name);
        std::memset(host.data(), 0, Size);
        const int count = 200;
        QProcess a, b;
        const QString self = QCoreApplication::applicationFilePath();
        a.start(self, {QStringLiteral("--writer"), QString::fromStdWString(name), QStringLiteral("a"), QString::number(count)});
        b.start(self, {QStringLiteral("--writer"), QString::fromStdWString(name), QStringLiteral("b"), QString::number(count)});
        QVERIFY(a.waitForStarted(30000) && b.waitForStarted(30000));

        QMap<QString, QList<int>> seen;
        // Empties the block and sorts the numbers by writer. Two messages written into each other
        // would not parse or would lack the 40 characters of padding.
        auto drain = [&] {
            for (const QByteArray &object : LYFakeHostBlock::splitObjects(host.takeContent())) {
                const QJsonObject o = QJsonDocument::fromJson(object).object();
                QVERIFY2(!o.isEmpty() && o.value(QStringLiteral("pad")).toString().size() == 40, object.constData());
                seen[o.value(QStringLiteral("from")).toString()].append(o.value(QStringLiteral("n")).toInt());
            }
        };
        // The block has to be emptied while the writers run, since they exit only once their
        // queues are empty.
        const bool done = LYTest::waitFor([&] {
            drain();
            return a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning;
        }, 90000);
        // Takes what was written between the last emptying and the end of the writers.
        drain();
        QVERIFY(done);
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        // The numbers 0 to 199 in order: comparing whole lists catches a lost, a doubled and a
        // misplaced message alike.
        QList<int> all;
        for (int i = 0; i < count; ++i)
            all.append(i);
        // Every message whole, once, in each writer's order.
        QCOMPARE(seen.value(QStringLiteral("a")), all);
        QCOMPARE(seen.value(QStringLiteral("b")), all);
    }
};

int main(int argc, char *argv[])
{
    // Five arguments with the program's own name: the switch, block name, tag and count. Child
    // modes branch off here, before the app data is prepared and the test runner starts.
    if (argc == 5 && std::strcmp(argv[1], "--writer") == 0)
        return writerMain(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--other-run") == 0)
        return otherRunMain(argc, argv);
    LYTest::prepareAppData();
    return LYTest::exec<QCoreApplication, TestKTHostShareMemChannel>(argc, argv, __FILE__, [](QCoreApplication &) {});
}

#include "tst_KTHostShareMemChannel.moc"
