#pragma once

#include "LYToolLibGlobal.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>

namespace Rara {
class LYWebSocket;
}

// The statistics reporter's websocket worker. Moved to a thread of its own,
// doWork() opens the websocket and turns the thread's events while running
// is set; every received text goes to the session log. The peer is only
// listened to: texts handed to setSendData() are discarded.
class LYTOOLLIB_EXPORT WebSocketTask : public QObject
{
    Q_OBJECT

public:
    static constexpr int kConnectTimeoutMs = 500;
    static constexpr int kWaitMs = 300;

    WebSocketTask();
    ~WebSocketTask() override;

    // Any thread.
    void connectWebSocket(QString url);
    void setSendData(QString text);
    void stop();

public slots:
    void doWork();
    // On the worker's thread as it finishes: the client must go there.
    void closeSocket();

signals:
    void recvBackSignals();

private:
    void recvCallBack(QString text);
    // kWaitMs of this thread's events, a slice at a time.
    void waitTurningEvents();

    Rara::LYWebSocket *socket = nullptr;
    QMutex urlLock;
    QString url;
    std::deque<QString> sendQueue; // worker thread only
    std::atomic_bool running{false};
};
