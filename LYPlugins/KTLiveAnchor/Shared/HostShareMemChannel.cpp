/*
 * Appends messages to a shared memory block that the main program empties, and holds back those
 * that find no room. appendText() tries a direct write only when nothing is waiting; otherwise the
 * message joins the queue and a timer calls flush() until the queue is empty. Both paths go
 * through write(), which does its search and copy under the cross-process lock.
 */
#include "HostShareMemChannel.h"

#include "HostShareMemLock.h"
#include "ShareMemServer.h"

#include <QDebug>
#include <QTimer>

#include <cstring>

std::wstring HostShareMemChannel::defaultName()
{
    const QString run = qEnvironmentVariable("DEVERUV_HOST_BLOCK");
    return run.isEmpty() ? std::wstring(L"22345578-0B4B-4e9f-AAA4-19D29CC9416Z") : run.toStdWString();
}

HostShareMemChannel::HostShareMemChannel(QObject *parent)
    : HostShareMemChannel(Options(), parent)
{
}

HostShareMemChannel::HostShareMemChannel(const Options &options, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_server(std::make_unique<Rara::ShareMemServer>()),
      m_lock(std::make_unique<HostShareMemLock>(QString::fromStdWString(options.name))),
      m_retry(new QTimer(this))
{
    // Breaks the build if the two size constants drift apart, since write() trusts kBlockSize as
    // its bound.
    static_assert(kBlockSize == int(Rara::ShareMemServer::BlockSize), "the block's size is the host's");
    m_block = m_server->getMemAddr(m_options.name.c_str());
    if (!m_block)
        qWarning() << "host block: not available; messages to the main program are dropped";
    // Only the interval is set here; the timer starts when a message first has to wait.
    m_retry->setInterval(m_options.retryMs);
    connect(m_retry, &QTimer::timeout, this, &HostShareMemChannel::flush);
}

HostShareMemChannel::~HostShareMemChannel()
{
    if (!m_queue.empty())
        qWarning() << "host block: closing with" << m_queue.size() << "messages unwritten";
}

bool HostShareMemChannel::appendText(const QByteArray &utf8)
{
    if (!m_block)
        return false;
    // The message and its NUL must fit an empty block; otherwise it never will.
    if (utf8.size() + 1 > kBlockSize) {
        qWarning() << "host block: a message of" << utf8.size() << "bytes can never fit; dropped";
        return false;
    }
    // Busy and NoRoom are treated alike: either way the message falls through to the queue.
    if (m_queue.empty() && write(utf8) == Write::Done)
        return true;
    // Behind the others, to keep the order.
    if (int(m_queue.size()) >= m_options.queueLimit) {
        qWarning() << "host block: waiting queue full; the oldest message of" << m_queue.front().size()
                   << "bytes is dropped";
        m_queue.pop_front();
    }
    m_queue.push_back(utf8);
    if (!m_retry->isActive())
        m_retry->start();
    // False here means queued, not lost, so a caller that sent the message again would duplicate
    // it.
    return false;
}

HostShareMemChannel::Write HostShareMemChannel::write(const QByteArray &message)
{
    if (!m_lock->lock(m_options.lockWaitMs))
        return Write::Busy;
    Write result = Write::NoRoom;
    // A block without a NUL counts as full.
    const char *nul = static_cast<const char *>(std::memchr(m_block, 0, kBlockSize));
    if (nul) {
        const int used = int(nul - m_block);
        // With 1000 bytes used, a message of 24 fits exactly (1000 + 24 + 1 = 1025) and one of 25
        // has to wait.
        if (used + message.size() + 1 <= kBlockSize) {
            // The copy starts on the old NUL, which joins the new message directly to the text
            // before it.
            std::memcpy(m_block + used, message.constData(), size_t(message.size()));
            m_block[used + message.size()] = '\0';
            result = Write::Done;
        }
    }
    m_lock->unlock();
    return result;
}

// Stops at the first message that can't be written, even if a shorter one behind it would fit, so
// the order holds. The timer keeps running until the queue is empty.
void HostShareMemChannel::flush()
{
    while (!m_queue.empty() && write(m_queue.front()) == Write::Done)
        m_queue.pop_front();
    if (m_queue.empty())
        m_retry->stop();
}
