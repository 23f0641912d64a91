#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <string>

class QTimer;
class HostShareMemLock;

namespace Rara {
class ShareMemServer;
}

// The writer's side of the main program's 1025-byte block: NUL-terminated
// UTF-8 JSON messages appended at the block's first NUL. The main program
// reads and empties the block, holding HostShareMemLock on the same name
// meanwhile (so do the writers).
//
// A message that does not fit now waits in a bounded queue and is written,
// in order, once the main program has made room; when the queue is full the
// oldest waiting message is dropped. A message that could never fit (its
// bytes and NUL past 1025) is dropped at once. Nothing is ever written past
// the block, and text already in it is left as it is. Each drop is logged.
// GUI thread only.
class HostShareMemChannel : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The block's object name; the main program uses the same.
        std::wstring name = defaultName();
        int queueLimit = 64;
        // How often a waiting queue checks the block for room.
        int retryMs = 200;
        // How long one step waits for the other parties' lock.
        int lockWaitMs = 200;
    };

    // The main program's block, unless $DEVERUV_HOST_BLOCK names another:
    // the test kit gives each test run its own, so that two runs at once
    // never read each other's messages.
    static std::wstring defaultName();
    static constexpr int kBlockSize = 1025;

    explicit HostShareMemChannel(QObject *parent = nullptr);
    explicit HostShareMemChannel(const Options &options, QObject *parent = nullptr);
    ~HostShareMemChannel() override;

    // Appends one message (without its NUL). True when it is in the block
    // now; false when it waits or was dropped, or the block is unavailable.
    bool appendText(const QByteArray &utf8);
    bool appendText(const char *text) { return appendText(QByteArray(text)); }

    bool isOpen() const { return m_block != nullptr; }
    int waiting() const { return static_cast<int>(m_queue.size()); }

private:
    enum class Write { Done, NoRoom, Busy };
    Write write(const QByteArray &message);
    void flush();

    Options m_options;
    std::unique_ptr<Rara::ShareMemServer> m_server;
    std::unique_ptr<HostShareMemLock> m_lock;
    char *m_block = nullptr;
    std::deque<QByteArray> m_queue;
    QTimer *m_retry = nullptr;
};
