#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>

#include <memory>

#include "ILiveFakeHub.h"
#include "ILiveHubDoor.h"
#include "ILiveHubPeer.h"
#include "ILiveHubWire.h"

class ILiveHubListener;
class QTimer;
struct ILiveHubPeerTotals;

// Serves a hub on loopback, so that programs in other processes reach it
// through ILiveRemoteClient: each connection is one client of the hub, its
// calls made for it and its callbacks sent back (ILiveHubPeer). Only the
// local host is listened on, and only the programs of the user who serves
// the hub are let in: at the door (ILiveHubDoor) a connection and the hub
// each prove that they hold the hub's key, which the serving program keeps
// in a file only that user can read (ILiveHubKey). A hub out of descriptors refuses the peers it
// cannot take, and takes peers again once descriptors are free.
class ILiveHubServer : public QObject
{
    Q_OBJECT

public:
    explicit ILiveHubServer(ILiveFakeHub *hub, QObject *parent = nullptr);
    ~ILiveHubServer() override;

    // What may wait for one peer of its own (its replies, the room's events
    // and the messages it sent itself); a message from another member comes
    // only while no more than this waits for it in all, and is refused to
    // its sender otherwise. A peer past it of its own is dropped.
    static constexpr qint64 kMaxQueuedBytes = ILiveHubPeer::kMaxWaitingBytes;
    // A peer that takes nothing at all for this long while something waits
    // for it is dropped; a pause shorter than that costs it pictures only.
    static constexpr int kIdleMs = 30000;
    // A packet taken on that has been under way this long is taken to have
    // stalled, however slowly its bytes still come: its room may go to a
    // peer whose packet waits for it.
    static constexpr int kStallMs = 2000;
    // How often the server looks for idle peers.
    static constexpr int kWatchMs = 250;
    // After a failure to accept that refusing the waiting peers did not
    // mend, accepting starts again after this pause.
    static constexpr int kAcceptRetryMs = 200;
    // Bytes of packets not yet whole, held for all peers together: two of
    // the largest packets. A read that would take the hub past it waits
    // (the system holds the bytes) while the packets of others come whole;
    // a peer that stopped half-way through a larger packet than the reader
    // would then hold is dropped to make room.
    static constexpr qint64 kMaxHeldBytes = 64 << 20;
    // Bytes of the pictures of open cameras, held for all peers together. A
    // peer that asks for a picture past it is cut off; a camera whose
    // picture would take the hub past it fails to open.
    static constexpr qint64 kMaxPictureBytes = ILiveFakeHub::kMaxPictureBytes;
    // Bytes of replies, events and messages waiting unsent for all peers
    // together. Past it, the peers that hold the most of their own are
    // dropped to make room, the most first, but only those that hold more
    // than the peer a packet is for would; when that leaves no room, a
    // message is refused to its sender and a reply drops its own peer.
    static constexpr qint64 kMaxUnreadBytes = 128 << 20;
    // Bytes of the pictures being sent, each counted once however many
    // peers it goes to: four of the largest pictures. A picture past it is
    // sent only once pictures whose peers are all further from done than
    // its peer would be are given up, the furthest first; otherwise it waits.
    static constexpr qint64 kMaxFlightBytes = 128 << 20;

    // Port 0 picks a free one. The key file is the caller's to write, once
    // this succeeded: a program that lost the port leaves the winner's.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    // Connections the system failed to hand over (out of descriptors among
    // them), so far.
    int failedAccepts() const;
    // The key a connection must show, fresh for each server.
    QByteArray key() const { return m_key; }
    // Connections waiting at the door now, and the most bytes one of them
    // made the hub take.
    int atTheDoor() const { return int(m_door->waiting.size()); }
    qint64 mostTakenAtTheDoor() const { return m_door->mostTaken; }
    // What waits unsent for all peers now, in their sockets' buffers.
    qint64 unreadBytes() const;
    // Of that, the replies, events and messages: what kMaxUnreadBytes
    // bounds (the pictures have their own bound).
    qint64 unsentMessageBytes() const;
    // Bytes of the pictures being sent now, each counted once.
    qint64 flightBytes() const;
    // Bytes of the pictures offered to peers and not yet begun, each
    // counted once.
    qint64 offeredBytes() const;
    // Bytes held for packets not yet whole that were taken on, for all peers.
    qint64 heldBytes() const;
    // In place of kMaxUnreadBytes, kMaxFlightBytes and kIdleMs.
    void setMaxUnreadBytes(qint64 bytes);
    void setMaxFlightBytes(qint64 bytes);
    void setIdleMs(int ms);
    // In place of kStallMs.
    void setStallMs(int ms);

private:
    // Each connection the hub took waits at the door until it shows the key.
    void greet(QTcpSocket *socket);
    void admit(QTcpSocket *socket);

    QPointer<ILiveFakeHub> m_hub;
    QByteArray m_key;
    ILiveHubListener *m_listener;
    QTimer *m_watch;
    // What the peers hold together; shared with them, since they may go
    // after this object.
    std::shared_ptr<ILiveHubPeerTotals> m_totals;
    std::shared_ptr<ILiveHubDoor::Totals> m_door;
};
