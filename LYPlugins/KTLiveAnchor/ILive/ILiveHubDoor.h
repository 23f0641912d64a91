#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <list>
#include <memory>

class QTcpSocket;
class QTimer;

// Where a connection to the hub waits until both ends have shown that they
// belong to the user who serves the hub, each proving that it holds the
// hub's key (ILiveHubKey) without sending it:
//
//   program: {"op":"hello","nonce":n1}
//   hub:     {"ev":"challenge","nonce":n2,"proof":HMAC(key, "hub" n1 n2)}
//   program: {"op":"proof","proof":HMAC(key, "program" n2 n1)}
//   hub:     {"ev":"welcome"}
//
// Each nonce is 32 fresh random bytes as hex, so no proof is worth anything
// on another connection. A program that does not get the hub's proof sends
// nothing more: whatever holds the hub's address learns nothing of the key
// and gets no call. At the door the hub reads these two packets and nothing
// more (headers of at most kMaxHelloHeader, no payload, a socket read
// buffer of a few KiB), makes no session, and sends nothing but its
// challenge to a hello. Anything else, a wrong proof, or no proof within
// kWaitMs of the connection: closed. With the proof, the hub answers
// {"ev":"welcome"} and the socket is handed on with everything after the
// proof still unread.
class ILiveHubDoor : public QObject
{
public:
    // Long beside the few turns of the hub's event loop a program's proof
    // takes, also on a machine under load: what strangers cost is bounded
    // by how many may wait, not by this.
    static constexpr int kWaitMs = 5000;
    // What the connections at the door cost together; shared with the
    // server, since the doors may go after it.
    struct Totals
    {
        // The connections waiting, oldest first. Past `most`, the oldest
        // that has not said hello (else the oldest) is closed for each new
        // one: a crowd of strangers costs the hub at most that many
        // descriptors, and a program, which answers at once, still gets in.
        std::list<ILiveHubDoor *> waiting;
        int most = 64;
        // How long a connection may take to prove the key (kWaitMs).
        int waitMs = kWaitMs;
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

    static constexpr int kMaxHelloHeader = 1024;
    static constexpr qint64 kReadBufferBytes = 4096;
    // The most one connection at the door costs the hub: what its socket's
    // buffer holds, and the packets taken out of it.
    static constexpr qint64 kMostBytes = kReadBufferBytes + 2 * (8 + kMaxHelloHeader);
    // Connections at the door: at most this many, and at most a sixteenth of
    // the descriptors the process may hold.
    static constexpr int kMostWaiting = 64;
    static int mostWaiting();

    // admit takes the socket of a connection let in; until then the door owns it.
    ILiveHubDoor(QTcpSocket *socket, const QByteArray &key, std::function<void(QTcpSocket *)> admit,
                 std::shared_ptr<Totals> totals, QObject *parent = nullptr);
    ~ILiveHubDoor() override;

    // The program's side of the door.
    class Knock
    {
    public:
        explicit Knock(const QByteArray &key);
        // The program's first packet.
        QByteArray hello() const;
        enum Step {
            // The hub proved it holds the key: send answer(), then wait for
            // the welcome.
            Answer,
            // The hub let the program in.
            Welcomed,
            // What answered is not this user's hub: send it nothing more.
            NotTheHub,
        };
        // Each packet the hub sends until the welcome.
        Step take(const QJsonObject &header);
        QByteArray answer() const { return m_answer; }

    private:
        QByteArray m_key;
        QByteArray m_nonce;
        QByteArray m_answer;
    };

    static QByteArray welcome();
    static bool isWelcome(const QJsonObject &header);
    // The size of the hub's challenge: all that a connection that sends a
    // hello and no proof of the key ever gets.
    static int challengeBytes();

private:
    void read();
    void refuse(const char *why);
    void leave();
    void letIn();
    void handOver();

    QTcpSocket *m_socket;
    QByteArray m_key;
    std::function<void(QTcpSocket *)> m_admit;
    std::shared_ptr<Totals> m_totals;
    QTimer *m_timer;
    QByteArray m_theirNonce; // the program's, once its hello came
    QByteArray m_ourNonce;
    qint64 m_read = 0;
    int m_header = -1; // the header length of the packet coming, once its head is in
    bool m_done = false;   // nothing more is read
    bool m_closed = false; // refused, gone or handed over
    bool m_left = false;   // no longer among the waiting
};
