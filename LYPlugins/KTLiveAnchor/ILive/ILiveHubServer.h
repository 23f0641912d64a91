#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>

#include <memory>

#include "ILiveFakeHub.h"
#include "ILiveHubWire.h"

class QTcpServer;
class QTimer;
struct ILiveHubPeerTotals;

// Serves a hub on loopback, so that programs in other processes reach it
// through ILiveRemoteClient: each connection is one client of the hub, its
// calls made for it and its callbacks sent back. Only the local host is
// listened on. A hub out of descriptors refuses the peers it cannot take,
// and takes peers again once descriptors are free.
class ILiveHubServer : public QObject
{
    Q_OBJECT

public:
    explicit ILiveHubServer(ILiveFakeHub *hub, QObject *parent = nullptr);
    ~ILiveHubServer() override;

    // A peer for which more than this waits unsent, camera pictures counted,
    // takes nothing of what it is sent: it is dropped. Its last picture may
    // take it past this while it reads on; once it has taken nothing for
    // kIdleMs, it is dropped at the next packet for it. A picture is skipped
    // while kFrameBacklog waits; the next period brings another. A peer for
    // which more than kFrameBacklog has waited for kCatchUpMs, without once
    // falling back to it, reads far slower than it is sent: it is dropped
    // at the next packet for it or the next bytes it takes, however little
    // it reads meanwhile.
    static constexpr qint64 kMaxQueuedBytes = ILiveHubWire::Backlog::kMaxWaiting;
    static constexpr qint64 kFrameBacklog = ILiveHubWire::Backlog::kFrameBacklog;
    static constexpr int kIdleMs = 1000;
    static constexpr int kCatchUpMs = 3000;
    // After a failure to accept that refusing the waiting peers did not
    // mend, accepting starts again after this pause.
    static constexpr int kAcceptRetryMs = 200;
    // Bytes of packets not yet whole, held for all peers together: two of
    // the largest packets. The peer whose read takes the hub past it is
    // dropped.
    static constexpr qint64 kMaxHeldBytes = 64 << 20;
    // Bytes of the pictures of open cameras, held for all peers together. A
    // peer that asks for a picture past it is cut off; a camera whose
    // picture would take the hub past it fails to open.
    static constexpr qint64 kMaxPictureBytes = ILiveFakeHub::kMaxPictureBytes;
    // Bytes waiting unsent for all peers together: four of the largest
    // pictures. It is charged to the peers that hold the most: while half of
    // it waits, camera pictures are skipped for the peers that hold more than
    // the average of those that hold anything; a packet that would take the
    // hub past it drops the peers that hold more than its own peer would,
    // the largest first, until it fits. When it does not fit even so, a
    // camera picture is skipped and any other packet drops its own peer.
    static constexpr qint64 kMaxUnreadBytes = 128 << 20;

    // Port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;
    // What waits unsent for all peers now.
    qint64 unreadBytes() const;
    // In place of kMaxUnreadBytes.
    void setMaxUnreadBytes(qint64 bytes);
    // In place of kCatchUpMs, for the peers that connect after.
    void setCatchUpMs(int ms);

private:
    void accept();
    void acceptFailed(QAbstractSocket::SocketError error);
    // Takes the peers waiting to be accepted and closes them at once; false
    // when none could be taken.
    bool refuseWaiting();

    QPointer<ILiveFakeHub> m_hub;
    QTcpServer *m_server;
    QTimer *m_resume;
    // What the peers hold together; shared with them, since they may go
    // after this object.
    std::shared_ptr<ILiveHubPeerTotals> m_totals;
    // Held for the moment descriptors run out: closed, it leaves one to take
    // a waiting peer with, so that the peer is refused rather than left to
    // wait for ever.
    int m_spare = -1;
};
