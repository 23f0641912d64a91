/*
 * Listens on a websocket from a worker thread and logs what arrives. connectWebSocket stores the
 * address under a lock and sets running, so it must come before doWork, whose loop otherwise ends
 * at once. stop() only clears running; the socket stays open until closeSocket, the destructor or
 * another doWork deletes it.
 */
#include "WebSocketTask.h"

#include "LYSessionLog.h"
#include "LYWebSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

WebSocketTask::WebSocketTask() = default;

WebSocketTask::~WebSocketTask()
{
    delete socket;
}

void WebSocketTask::connectWebSocket(QString address)
{
    {
        QMutexLocker locker(&urlLock);
        url = address;
    }
    running = true;
}

void WebSocketTask::setSendData(QString text)
{
    Q_UNUSED(text) // the peer is only listened to
}

void WebSocketTask::stop()
{
    running = false;
}

void WebSocketTask::closeSocket()
{
    delete socket;
    // Cleared so that the destructor or a later doWork does not delete the same socket twice.
    socket = nullptr;
}

void WebSocketTask::recvCallBack(QString text)
{
    LY_SLOG << text;
}

void WebSocketTask::waitTurningEvents()
{
    const QDeadlineTimer wait(kWaitMs);
    while (!wait.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        // Sleeping between slices keeps an idle wait from spinning; doWork notices stop() only
        // once the current wait ends.
        QThread::msleep(100);
    }
}

void WebSocketTask::doWork()
{
    delete socket;
    socket = new Rara::LYWebSocket;
    QString address;
    {
        QMutexLocker locker(&urlLock);
        address = url;
    }
    socket->connectWebSocket(address, [this](QString text) { recvCallBack(text); }, kConnectTimeoutMs);

    while (running) {
        while (!sendQueue.empty() && running) {
            const QString text = sendQueue.front();
            sendQueue.pop_front();
            socket->sendTextMsg(text);
            waitTurningEvents();
        }
        waitTurningEvents();
    }
    // Back to the thread's event loop, where received texts keep arriving
    // until the reporter ends the thread.
}
