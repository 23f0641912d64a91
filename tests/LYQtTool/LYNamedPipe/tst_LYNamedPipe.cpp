/*
 * Exercises both ends of a named pipe, LYWinPipeServer and LYWinPipeClient, by opening them in one
 * process and letting them talk. A test takes a fresh name, gives a recording end the callback of
 * a Sink, sends through the other end and polls the Sink, because bytes arrive on a receive
 * thread. The result of sendPipeData carries the rest: the byte count on success, -1 for an end
 * that could not open, -2 for a server with no client. A Sink is declared before the ends that
 * call it, so it is destroyed after them.
 */
#include "LYCallWatch.h"
#include "LYWinPipeClient.h"
#include "LYWinPipeServer.h"
#include "platform/LYLocalPipe.h"
#include "LYTestMain.h"

#include <QFileInfo>
#include <QMutex>

#include <memory>

namespace {

std::wstring uniqueName(const QString &tag)
{
    // The process id keeps parallel test runs apart, and the counter keeps calls within one run
    // apart, so a test cannot meet a pipe left over from another.
    static int counter = 0;
    return QStringLiteral("tst-pipe-%1-%2-%3").arg(tag).arg(QCoreApplication::applicationPid()).arg(++counter).toStdWString();
}

// Collects what a pipe end receives, chunk by chunk, from its receive thread.
struct Sink {
    QMutex lock;
    QList<QByteArray> chunks;
    bool terminated = true; // every chunk was followed by a zero byte
    // The returned function holds a pointer to this Sink, so the Sink must stay in place and
    // outlive the pipe end that calls it.
    std::function<void(char *, int)> callback()
    {
        return [this](char *data, int n) {
            QMutexLocker l(&lock);
            chunks << QByteArray(data, n);
            // Reads one byte past the reported length, so the pipe end must keep room for a
            // terminator after even a full chunk. One missing zero leaves the flag false for good.
            terminated = terminated && data[n] == '\0';
        };
    }
    QByteArray all()
    {
        QMutexLocker l(&lock);
        return chunks.join();
    }
    int count()
    {
        QMutexLocker l(&lock);
        return chunks.size();
    }
};

// The 26-letter cycle does not divide 1024, so lost or swapped chunks show up: 1024 % 26 is 10,
// and a second full chunk therefore starts at 'k' instead of 'a'.
QByteArray pattern(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

} // namespace

class TestLYNamedPipe : public QObject
{
    Q_OBJECT
private slots:
    void bytesBothWaysInChunksOfAtMost1024()
    {
        const std::wstring name = uniqueName(QStringLiteral("both"));
        Sink atServer, atClient;
        LYWinPipeServer server(name.c_str(), atServer.callback());
        LYWinPipeClient client(name.c_str(), atClient.callback());

        const QByteArray big = pattern(3000);
        QCOMPARE(client.sendPipeData(big.toStdString()), 3000);
        // A finished send does not mean the bytes were received, so the size is polled before the
        // content is compared.
        QTRY_COMPARE_WITH_TIMEOUT(atServer.all().size(), 3000, 10000);
        QCOMPARE(atServer.all(), big);
        // 3000 bytes need at least three chunks of 1024 (1024 + 1024 + 952). The stream may be
        // split further, hence no exact count.
        QVERIFY(atServer.count() >= 3);
        for (const QByteArray &chunk : qAsConst(atServer.chunks))
            QVERIFY(chunk.size() >= 1 && chunk.size() <= 1024);
        QVERIFY(atServer.terminated);

        QCOMPARE(server.sendPipeData("pong"), 4);
        QTRY_COMPARE_WITH_TIMEOUT(atClient.all(), QByteArray("pong"), 10000);
    }

    void windowsPipeNameIsTheSameName()
    {
        const std::wstring name = uniqueName(QStringLiteral("win"));
        Sink atServer;
        // The server gets the prefixed name and the client the bare one, so they can meet only if
        // the prefix is dropped.
        LYWinPipeServer server((L"\\\\.\\pipe\\" + name).c_str(), atServer.callback());
        LYWinPipeClient client(name.c_str(), nullptr);
        QCOMPARE(client.sendPipeData("x"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(atServer.all(), QByteArray("x"), 10000);
    }

    void pipesLiveInAPrivateFolder()
    {
        const QFileInfo folder(Rara::LYLocalPipe::folder());
        QVERIFY(folder.isDir());
        // In QFileDevice's flags the mask 0x0077 covers read, write and execute for group and
        // others; none of them may be set.
        QCOMPARE(folder.permissions() & 0x0077, QFileDevice::Permissions());
    }

    void clientWithoutServerFails()
    {
        LYWinPipeClient client(uniqueName(QStringLiteral("none")).c_str(), nullptr);
        QCOMPARE(client.sendPipeData("x"), -1);
    }

    void serverTakesOneClientOnly()
    {
        const std::wstring name = uniqueName(QStringLiteral("one"));
        Sink atServer;
        LYWinPipeServer server(name.c_str(), atServer.callback());
        // A second server of the same name fails while the first one lives.
        LYWinPipeServer twin(name.c_str(), nullptr);
        QCOMPARE(twin.sendPipeData("x"), -1);

        // Held by pointer so that this client can be closed in the middle of the test.
        auto first = std::make_unique<LYWinPipeClient>(name.c_str(), nullptr);
        QCOMPARE(first->sendPipeData("1"), 1);
        // The arrival of "1" proves that the server already has its client before the second one
        // tries.
        QTRY_COMPARE_WITH_TIMEOUT(atServer.all(), QByteArray("1"), 10000);
        LYWinPipeClient second(name.c_str(), nullptr);
        QCOMPARE(second.sendPipeData("2"), -1);

        // Once its client has gone, writing to it fails.
        first.reset();
        // The server learns of the hang-up with some delay, so sends are repeated until one
        // reports -2.
        QTRY_COMPARE_WITH_TIMEOUT(server.sendPipeData("late"), -2, 10000);
    }

    void serverWithoutClientCannotWrite()
    {
        LYWinPipeServer server(uniqueName(QStringLiteral("alone")).c_str(), nullptr);
        // The name is valid and the pipe is open, so the result is -2 for the absent client and
        // not the -1 of a failed opening.
        QCOMPARE(server.sendPipeData("x"), -2);
    }

    void badNameFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("prefix only") << QStringLiteral("\\\\.\\pipe\\");
        QTest::newRow("slash") << QStringLiteral("../escape");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("dot-dot") << QStringLiteral("..");
        QTest::newRow("too long") << QString(200, QLatin1Char('p'));
    }
    void badNameFails()
    {
        QFETCH(QString, name);
        const std::wstring wide = name.toStdWString();
        LYWinPipeServer server(wide.c_str(), nullptr);
        // -1 rather than -2 shows that the name itself was refused. The client below must refuse
        // it too, whatever the server did.
        QCOMPARE(server.sendPipeData("x"), -1);
        LYWinPipeClient client(wide.c_str(), nullptr);
        QCOMPARE(client.sendPipeData("x"), -1);
    }

    // Destroying an end whose receive thread is blocked (waiting for the
    // client, or reading) returns promptly.
    void destroyWhileBlockedReturnsPromptly_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("server waiting for its client") << 0;
        QTest::newRow("server reading") << 1;
        QTest::newRow("client reading") << 2;
    }
    void destroyWhileBlockedReturnsPromptly()
    {
        QFETCH(int, which);
        const std::wstring name = uniqueName(QStringLiteral("stop"));
        Sink atServer, atClient;
        auto server = std::make_unique<LYWinPipeServer>(name.c_str(), atServer.callback());
        std::unique_ptr<LYWinPipeClient> client;
        // Row 0 skips the client, which leaves the server's thread waiting for a connection
        // instead of reading.
        if (which > 0) {
            client = std::make_unique<LYWinPipeClient>(name.c_str(), atClient.callback());
            // Make sure the server has its client and is reading.
            QCOMPARE(client->sendPipeData("hi"), 2);
            QTRY_COMPARE_WITH_TIMEOUT(atServer.all(), QByteArray("hi"), 10000);
        }
        // The delete ends the reading itself: the other end sends nothing.
        QVERIFY2(LYTest::LYCallWatch::returnsWhileItGoesOn([&] {
                     // Only the end under test is deleted here; in rows 1 and 2 the other stays
                     // open and silent, so it cannot be what ends the blocked read.
                     if (which == 2)
                         client.reset();
                     else
                         server.reset();
                 }),
                 "the delete waited for the other end");
    }
};

LY_TEST_MAIN_CORE(TestLYNamedPipe)

#include "tst_LYNamedPipe.moc"
