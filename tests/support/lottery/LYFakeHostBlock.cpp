/*
 * Reads and empties a named shared memory block as the main program would. The constructor maps
 * the block and prepares the lock of the same name; takeContent copies and clears the text in one
 * locked step, and splitObjects cuts such text into its JSON objects. The destructor removes the
 * named object.
 */
#include "LYFakeHostBlock.h"

#include "HostShareMemLock.h"
#include "ShareMemServer.h"
#include "platform/LYNamedSharedBlock.h"

#include <QCoreApplication>
#include <QString>

#include <cstring>

namespace LYTest {

LYFakeHostBlock::LYFakeHostBlock(const std::wstring &name)
    : m_name(name),
      m_server(std::make_unique<Rara::ShareMemServer>()),
      m_lock(std::make_unique<HostShareMemLock>(QString::fromStdWString(name)))
{
    m_block = m_server->getMemAddr(name.c_str());
}

LYFakeHostBlock::~LYFakeHostBlock()
{
    Rara::LYNamedSharedBlock::remove(QString::fromStdWString(m_name));
}

std::wstring LYFakeHostBlock::uniqueName(const char *tag)
{
    return QStringLiteral("tst-host-%1-%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid()).toStdWString();
}

QByteArray LYFakeHostBlock::content() const
{
    if (!m_block)
        return QByteArray();
    // The search is bounded: a block filled to the end has no NUL and yields BlockSize bytes.
    const void *nul = std::memchr(m_block, 0, Rara::ShareMemServer::BlockSize);
    const int n = nul ? int(static_cast<const char *>(nul) - m_block) : int(Rara::ShareMemServer::BlockSize);
    return QByteArray(m_block, n);
}

QByteArray LYFakeHostBlock::takeContent()
{
    // Without the lock the block stays untouched, and the result is empty as for an empty block.
    if (!m_block || !m_lock->lock(10000))
        return QByteArray();
    const QByteArray text = content();
    std::memset(m_block, 0, Rara::ShareMemServer::BlockSize);
    m_lock->unlock();
    return text;
}

QList<QByteArray> LYFakeHostBlock::splitObjects(const QByteArray &content)
{
    QList<QByteArray> objects;
    int depth = 0;
    int start = -1;
    bool inString = false;
    bool escaped = false;
    for (int i = 0; i < content.size(); ++i) {
        const char c = content.at(i);
        // Braces inside a string must not count: {"a":"}"} is one object.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            // Only an outermost brace sets start: in {"a":{}}{"b":1} the objects start at 0 and 8.
            if (depth++ == 0)
                start = i;
        } else if (c == '}' && depth > 0 && --depth == 0) {
            objects.append(content.mid(start, i - start + 1));
        }
    }
    return objects;
}

} // namespace LYTest
