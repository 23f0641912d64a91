#pragma once

#include "ILiveHubLimits.h"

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
// more (headers of at most ILiveHubLimits::kMaxDoorHeader, no payload, a
// socket read buffer of a few KiB), makes no session, and sends nothing but
// its challenge to a hello. Anything else, a wrong proof, or no proof within
// the door's wait (ILiveHubLimits::kDoorWaitMs) of the connection: closed.
// With the proof, the hub answers {"ev":"welcome"} and the socket is handed
// on with everything after the proof still unread.
//
// At most a few connections wait at the door (mostWaiting()); past that,
// each new one closes one of them, and a program, which says hello as soon
// as it is connected and answers the challenge at once, still gets in
// whatever crowd of strangers keeps the door full. What has arrived counts,
// not what the hub has read: before choosing, each door takes what its
// socket holds. The first closed is a connection that stayed silent (no
// whole hello) while half the door's room of connections came after it: no
// program waits that long to say hello. Else, the one that has waited
// longest since its last step (it came, or its hello did), so that each
// step of a program has the time the door's whole room of newcomers takes.
class ILiveHubDoor : public QObject
{
public:
    // What the connections at the door cost together; shared with the
    // server, since the doors may go after it.
    struct Totals
    {
        // The connections waiting, oldest first.
        std::list<ILiveHubDoor *> waiting;
        int most = ILiveHubLimits::kMostAtTheDoor;
        // How long a connection may take to prove the key.
        int waitMs = ILiveHubLimits::kDoorWaitMs;
        // Connections that came so far, and steps taken at the door (a
        // connection came, or its hello): the door's clock, which counts
        // what happens rather than time.
        quint64 arrivals = 0;
        quint64 steps = 0;
        // The most bytes one connection made the hub take off it, read or
        // held in its socket's buffer.
        qint64 mostTaken = 0;
        // Connections closed since the last line of the log that told of
        // them, and since when.
        int refused = 0;
        QElapsedTimer logged;
    };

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

private:
    // Bytes that have arrived: those the socket read, then those the system
    // still holds for it.
    qint64 arrived() const;
    // n bytes of them, in that order; fewer when the connection broke.
    qint64 take(char *into, qint64 n);
    // Lets each door waiting take what has arrived for it, then closes one
    // to make room for a new connection.
    void makeRoom();
    bool silentForLong() const;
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
    quint64 m_arrival = 0; // Totals::arrivals when it came
    quint64 m_step = 0;    // Totals::steps at its last step
    int m_header = -1; // the header length of the packet coming, once its head is in
    bool m_done = false;   // nothing more is read
    bool m_closed = false; // refused, gone or handed over
    bool m_left = false;   // no longer among the waiting
};
