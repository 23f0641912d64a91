#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>

#include <memory>

#include "ILiveFakeHub.h"
#include "ILiveHubDoor.h"
#include "ILiveHubLimits.h"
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
// in a file only that user can read (ILiveHubKey). A hub out of descriptors
// refuses the peers it cannot take, and takes peers again once descriptors
// are free. What the peers may hold is bounded by the hub's limits
// (ILiveHubLimits).
class ILiveHubServer : public QObject
{
    Q_OBJECT

public:
    explicit ILiveHubServer(ILiveFakeHub *hub, QObject *parent = nullptr);
    ~ILiveHubServer() override;

    // How often the server looks for idle peers.
    static constexpr int kWatchMs = 250;
    // After a failure to accept that refusing the waiting peers did not
    // mend, accepting starts again after this pause.
    static constexpr int kAcceptRetryMs = 200;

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
    // In place of ILiveHubLimits::kDoorWaitMs.
    void setDoorWaitMs(int ms) { m_door->waitMs = ms; }
    // What waits unsent for all peers now, in their sockets' buffers,
    // picture parts among it.
    qint64 bytesToWrite() const;
    // Of that, the replies, events and messages: what
    // ILiveHubLimits::kMaxUnsentMessageBytes bounds.
    qint64 unsentMessageBytes() const;
    // Bytes of the pictures being sent now, each counted once.
    qint64 flightBytes() const;
    // Bytes of the pictures offered to peers and not yet begun, each
    // counted once.
    qint64 offeredBytes() const;
    // Bytes held for packets not yet whole that were taken on, for all peers.
    qint64 heldBytes() const;
    // In place of the hub's own limits (ILiveHubLimits).
    void setMaxUnsentMessageBytes(qint64 bytes);
    void setMaxFlightBytes(qint64 bytes);
    void setIdleMs(int ms);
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
