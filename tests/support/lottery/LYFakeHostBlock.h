#pragma once

#include <QByteArray>
#include <QList>

#include <memory>
#include <string>

namespace Rara {
class ShareMemServer;
}
class HostShareMemLock;

namespace LYTest {

// The main program's side of the lottery programs' host block: opens the
// block (a fresh name per test), reads and empties it under the writers'
// lock, and removes the object when done.
class LYFakeHostBlock
{
public:
    explicit LYFakeHostBlock(const std::wstring &name);
    ~LYFakeHostBlock();

    // A name of its own for each test and process.
    static std::wstring uniqueName(const char *tag);

    char *data() const { return m_block; }
    // The text before the first NUL.
    QByteArray content() const;
    // content(), then empties the block, as the main program does.
    QByteArray takeContent();
    // The JSON objects written back to back, one entry each.
    static QList<QByteArray> splitObjects(const QByteArray &content);

private:
    std::wstring m_name;
    std::unique_ptr<Rara::ShareMemServer> m_server;
    std::unique_ptr<HostShareMemLock> m_lock;
    char *m_block = nullptr;
};

} // namespace LYTest
