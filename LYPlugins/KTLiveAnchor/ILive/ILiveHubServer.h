#pragma once

#include <QObject>
#include <QPointer>

#include "ILiveFakeHub.h"

class QTcpServer;

// Serves a hub on loopback, so that programs in other processes reach it
// through ILiveRemoteClient: each connection is one client of the hub, its
// calls made for it and its callbacks sent back. Only the local host is
// listened on.
class ILiveHubServer : public QObject
{
    Q_OBJECT

public:
    explicit ILiveHubServer(ILiveFakeHub *hub, QObject *parent = nullptr);
    ~ILiveHubServer() override;

    // A peer for which more than this waits unsent, beyond the last camera
    // picture, takes nothing of what it is sent: it is dropped. A picture is
    // skipped while kFrameBacklog waits; the next period brings another.
    static constexpr qint64 kMaxQueuedBytes = 8 << 20;
    static constexpr qint64 kFrameBacklog = 4 << 20;

    // Port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString errorString() const;

private:
    void accept();

    QPointer<ILiveFakeHub> m_hub;
    QTcpServer *m_server;
};
