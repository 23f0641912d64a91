#pragma once

#include "ILiveWorkerOptions.h"

#include <QObject>
#include <QString>

class QThread;
class QTimer;
class ILiveWebSocketTask;

// The lottery programs' front to their websocket: queues text frames for the
// worker thread, queues a "ping" every 30 seconds from construction on, and
// hands every received text back on the owner's thread. One per program
// (instance()); tests build their own with short timings.
class ILiveEvent : public QObject
{
    Q_OBJECT

public:
    explicit ILiveEvent(const ILiveWorkerOptions &options = ILiveWorkerOptions(), QObject *parent = nullptr);
    // Stops the send loop and joins the worker; it ends within one pause.
    ~ILiveEvent() override;

    // The program's object, built on the first call with that call's program.
    static ILiveEvent *instance(LotteryProgram program = LotteryProgram::Console);

    // Starts the worker on url. A worker already started is left as it is:
    // one session per run.
    void connectWebSocket(const QString &url);
    // No more pings; the send loop ends within about a pause. Frames already
    // queued stay unsent, received frames keep coming.
    void stopWebSocket();
    // Callable before the connection exists: the frame waits.
    void sendMsg(const QString &text);

    int queued() const;

signals:
    void recvBackSignals(QString data);
    void reConnecSucceedtSignal();
    void ConnectSuccess();
    void ConnectFailure();
    // Draw centre only: as each "ping" leaves the worker.
    void pingSignal();

private slots:
    void onPingTimer();

private:
    const ILiveWorkerOptions options;
    QThread *thread;
    ILiveWebSocketTask *task;
    QTimer *pingTimer;
};
