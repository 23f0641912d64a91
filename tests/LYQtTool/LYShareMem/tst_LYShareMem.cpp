/*
 * Tests a named block of shared memory as two programs would use it: one side obtains it through
 * ShareMemServer, the other through ShareMemClient, and both append texts at the first NUL. For a
 * real second process the program starts itself with --shm-child, and main() then runs childMain()
 * in place of the tests. The block outlives the objects that map it, so each test that creates one
 * removes it by name through a RemoveBlock.
 */
#include "ShareMemClient.h"
#include "ShareMemServer.h"
#include "platform/LYNamedSharedBlock.h"
#include "LYTestMain.h"

#include <QFileInfo>
#include <QProcess>

#include <cstring>
#include <string>

using Rara::LYNamedSharedBlock;
using Rara::ShareMemClient;
using Rara::ShareMemServer;

namespace {

const std::size_t Size = ShareMemServer::BlockSize;

// The process id keeps test programs that run at the same time apart. The child must therefore be
// given the name, since its own id would lead to another one.
std::wstring uniqueName(const char *tag)
{
    return QStringLiteral("tst-shm-%1-%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid()).toStdWString();
}

QString text(const std::wstring &w) { return QString::fromStdWString(w); }

// Removes the test's object however the test ends (nothing else does).
struct RemoveBlock {
    std::wstring name;
    ~RemoveBlock() { LYNamedSharedBlock::remove(text(name)); }
};

// The writers' rule: append a text and its NUL at the first NUL, only when
// content + text + NUL fit in the block.
bool appendAtNul(char *block, const QByteArray &msg)
{
    // The search is bounded by the block size, so a block without a NUL is reported as full and
    // not read past its end.
    const char *nul = static_cast<const char *>(std::memchr(block, 0, Size));
    if (!nul)
        return false;
    const std::size_t used = static_cast<std::size_t>(nul - block);
    // The added one is the closing NUL. With used at Size - 1 even a single character needs Size +
    // 1 bytes and is refused, before anything has been written.
    if (used + static_cast<std::size_t>(msg.size()) + 1 > Size)
        return false;
    // QByteArray keeps a NUL behind its data, so copying one byte more brings the terminator
    // along.
    std::memcpy(block + used, msg.constData(), static_cast<std::size_t>(msg.size()) + 1);
    return true;
}

// Run in a second process: opens the block the parent created, checks what
// the parent wrote, appends after it and fills the block to its last byte.
int childMain(const QString &name, const QByteArray &expected)
{
    // Each failure has its own exit code, which the parent sees in its comparison with 0.
    ShareMemClient client;
    char *block = client.getMemAddr(name.toStdWString().c_str());
    if (!block)
        return 2;
    if (QByteArray(block) != expected)
        return 3;
    if (!appendAtNul(block, "+child"))
        return 4;
    // After "parent+child", 12 characters, rest is Size - 13. One more than that needs Size + 1
    // bytes and must be refused; exactly rest gives 12 + Size - 13 + 1 = Size and fills the block.
    const int rest = static_cast<int>(Size) - static_cast<int>(std::strlen(block)) - 1;
    if (appendAtNul(block, QByteArray(rest + 1, 'y')))
        return 5; // one byte too many must not fit
    if (!appendAtNul(block, QByteArray(rest, 'z')))
        return 6;
    return 0;
}

} // namespace

class TestLYShareMem : public QObject
{
    Q_OBJECT
private slots:
    void twoProcessesShareTheBlock()
    {
        const std::wstring name = uniqueName("two");
        // Declared before the server, so it is destroyed after it: the mapping object goes first,
        // then the name.
        RemoveBlock guard{name};
        ShareMemServer server;
        char *block = server.getMemAddr(name.c_str());
        QVERIFY(block);
        // appendAtNul() starts at the first NUL, so the zeroed block makes the first text begin at
        // offset 0.
        std::memset(block, 0, Size);
        QVERIFY(appendAtNul(block, "parent"));

        // The Linux object: private to this user and exactly the block's size.
        const QFileInfo object(QStringLiteral("/dev/shm") + QString::fromUtf8(LYNamedSharedBlock::objectName(text(name))));
        QVERIFY(object.exists());
        QCOMPARE(object.size(), qint64(Size));
        // The mask covers the permission bits of group and others; none of them may be set.
        QCOMPARE(object.permissions() & 0x0077, QFileDevice::Permissions());

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--shm-child"), text(name), QStringLiteral("parent")});
        QVERIFY(child.waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        // The child's text follows ours at our NUL, and its filler ends with
        // the NUL on the block's last byte.
        QVERIFY(QByteArray(block).startsWith("parent+child"));
        QCOMPARE(std::strlen(block), Size - 1);
        QCOMPARE(block[Size - 2], 'z');
        QCOMPARE(block[Size - 1], '\0');
        QVERIFY(!appendAtNul(block, "x"));
    }

    void secondOpenSeesTheSameBlock()
    {
        const std::wstring name = uniqueName("same");
        RemoveBlock guard{name};
        ShareMemServer first;
        ShareMemClient second;
        char *a = first.getMemAddr(name.c_str());
        char *b = second.getMemAddr(name.c_str());
        QVERIFY(a && b);
        std::strcpy(a, "hello");
        QCOMPARE(QByteArray(b), QByteArray("hello"));
        // Once mapped, the first name wins.
        QCOMPARE(first.getMemAddr(L"another-name"), a);
    }

    void blockOutlivesItsObjects()
    {
        const std::wstring name = uniqueName("keep");
        RemoveBlock guard{name};
        {
            // The inner scope destroys the writer before the reader opens the name, so there is a
            // moment in which neither object of this test holds the block.
            ShareMemServer writer;
            char *a = writer.getMemAddr(name.c_str());
            QVERIFY(a);
            std::strcpy(a, "kept");
        }
        ShareMemServer reader;
        char *b = reader.getMemAddr(name.c_str());
        QVERIFY(b);
        QCOMPARE(QByteArray(b), QByteArray("kept"));
    }

    void badNameFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("Global\\x");
        QTest::newRow("dot-dot") << QStringLiteral("..");
        QTest::newRow("control") << QStringLiteral("a\nb");
        QTest::newRow("too long") << QString(300, QLatin1Char('n'));
    }
    void badNameFails()
    {
        QFETCH(QString, name);
        ShareMemServer server;
        // Failure is a null pointer, and a null name must be answered the same way, here on an
        // object whose first attempt has already failed.
        QVERIFY(!server.getMemAddr(name.toStdWString().c_str()));
        QVERIFY(!server.getMemAddr(nullptr));
    }

    void foreignlyReadableObjectIsRefused()
    {
        const std::wstring name = uniqueName("open");
        RemoveBlock guard{name};
        const QByteArray object = LYNamedSharedBlock::objectName(text(name));
        QFile file(QStringLiteral("/dev/shm") + QString::fromUtf8(object));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The permissions are set after creation because the umask would take bits away from a
        // newly created file.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther));
        ShareMemServer server;
        QVERIFY(!server.getMemAddr(name.c_str()));
    }
};

int main(int argc, char *argv[])
{
    // Checked before any application object or test data is set up, so that the child does its
    // work and leaves without running the tests itself.
    if (argc == 4 && std::strcmp(argv[1], "--shm-child") == 0)
        return childMain(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]));
    LYTest::prepareAppData();
    return LYTest::exec<QCoreApplication, TestLYShareMem>(argc, argv, __FILE__, [](QCoreApplication &) {});
}

#include "tst_LYShareMem.moc"
