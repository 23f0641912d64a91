#pragma once

#include "ILiveWorkerOptions.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>

class LYSWebSocket;

// The lottery websocket's worker, moved to a thread of its own: doWork()
// connects once and then sends the queued frames one at a time, a pause
// after each, while running is set. The socket is only served during the
// pauses and waits. A frame that cannot go out because the connection is
// down and does not reopen stays first in the queue and is tried again on
// the next turn, so nothing is lost in an outage; only a "ping" is let go
// (it would be stale), and still counts as sent, so the pong wait notices
// the outage. Once the loop has ended (running cleared) frames still
// arrive, through the thread's own event loop, but none is sent.
class ILiveWebSocketTask : public QObject
{
    Q_OBJECT

public:
    explicit ILiveWebSocketTask(const ILiveWorkerOptions &options = ILiveWorkerOptions());
    ~ILiveWebSocketTask() override;

    // Any thread.
    void connectWebSocket(const QString &url);
    void enqueue(const QString &text);
    void stop() { running = false; }
    bool isRunning() const { return running; }
    int queued();

public slots:
    void doWork();

signals:
    void recvBackSignals(QString data);
    void reConnecSucceedtSignal();
    void ConnectSuccess();
    void ConnectFailure();
    // A "ping" has just been handed to the socket (not merely queued).
    void pingSent();

private:
    bool takeFront(QString *text);
    void putBack(const QString &text);
    // Removes the first "ping" still queued.
    bool takePing();
    // ms of this thread's events, a slice at a time.
    void pause(int ms);
    QString address();

    const ILiveWorkerOptions options;
    LYSWebSocket *socket = nullptr;
    QMutex lock; // url and queue, held for one access
    QString url;
    std::deque<QString> queue;
    std::atomic_bool running{false};
};
