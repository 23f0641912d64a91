#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

class QTcpSocket;
class QTimer;

// Where a connection to the hub waits until it shows that it belongs to the
// user who serves the hub: its first packet must be the hello with the hub's
// key (ILiveHubKey), {"op":"hello","key":"..."} and no payload. Until then
// the hub reads that one packet and nothing more (the socket's read buffer
// holds a few KiB; a head that announces a header over kMaxHelloHeader or any
// payload is refused as it comes), makes no session and sends nothing. No
// key, a wrong one, anything else, or no whole hello within kWaitMs: the
// connection is closed. With the key, the hub answers {"ev":"welcome"} and
// the socket is handed on with everything after the hello still unread.
class ILiveHubDoor : public QObject
{
public:
    // What the connections at the door cost together; shared with the
    // server, since the doors may go after it.
    struct Totals
    {
        int waiting = 0;
        // The most bytes one connection made the hub take off it, read or
        // held in its socket's buffer.
        qint64 mostTaken = 0;
        // Connections closed since the last line of the log that told of
        // them, and since when: strangers that keep coming fill no log.
        int refused = 0;
        QElapsedTimer logged;
    };
    // At most one line of the log a minute tells of the connections closed.
    static constexpr int kLogEveryMs = 60000;

    static constexpr int kWaitMs = 1000;
    static constexpr int kMaxHelloHeader = 1024;
    static constexpr qint64 kReadBufferBytes = 4096;
    // The most one connection at the door costs the hub: what its socket's
    // buffer holds, and the hello taken out of it.
    static constexpr qint64 kMostBytes = kReadBufferBytes + 8 + kMaxHelloHeader;

    // admit takes the socket of a connection let in; until then the door owns it.
    ILiveHubDoor(QTcpSocket *socket, const QByteArray &key, std::function<void(QTcpSocket *)> admit,
                 std::shared_ptr<Totals> totals, QObject *parent = nullptr);
    ~ILiveHubDoor() override;

    // A program's first packet to the hub.
    static QByteArray hello(const QByteArray &key);
    // The hub's answer to a program it let in.
    static QByteArray welcome();
    static bool isWelcome(const QJsonObject &header);

private:
    void read();
    void refuse(const char *why);
    void letIn();
    void handOver();

    QTcpSocket *m_socket;
    QByteArray m_key;
    std::function<void(QTcpSocket *)> m_admit;
    std::shared_ptr<Totals> m_totals;
    QTimer *m_timer;
    qint64 m_read = 0;
    int m_header = -1; // the hello's header length, once its head is in
    bool m_done = false;   // nothing more is read
    bool m_closed = false; // refused, gone or handed over
};
