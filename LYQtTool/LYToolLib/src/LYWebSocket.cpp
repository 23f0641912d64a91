#include "LYWebSocket.h"

#include "LYWebSocketLog.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

namespace Rara {

LYWebSocket::LYWebSocket(QObject *parent)
    : QObject(parent),
      socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr))
{
    connect(socket, &QWebSocket::connected, this, &LYWebSocket::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &LYWebSocket::onDisConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &LYWebSocket::onTextMsgReceived);
}

LYWebSocket::~LYWebSocket()
{
    // Closing a live socket reports a disconnection; this object is no
    // longer there to hear it.
    socket->disconnect(this);
    delete socket;
}

void LYWebSocket::connectWebSocket(QString url, std::function<void(QString)> onText, int timeoutMs)
{
    LY_WS_DEBUG << LYWebSocketLog::safeAddress(url);
    this->url = std::move(url);
    this->onText = std::move(onText);
    this->timeoutMs = timeoutMs;
    LY_WS_DEBUG << "bind func succeed!";
    socket->open(QUrl(this->url, QUrl::TolerantMode));
    waitForConnection();
}

void LYWebSocket::sendTextMsg(QString text)
{
    if (!connected) {
        if (url.isEmpty()) {
            LY_WS_SESSION_LOG(QStringLiteral("WebSocket not connected, text not sent, length: %1")
                                  .arg(text.size()));
            return;
        }
        reportReconnecting(text);
        socket->open(QUrl(url, QUrl::TolerantMode));
        waitForConnection();
        if (!connected) {
            // The listeners heard the failure from the wait; the text is gone.
            LY_WS_SESSION_LOG(QStringLiteral("WebSocket reconnect failed, text not sent, length: %1")
                                  .arg(text.size()));
            qWarning("LYWebSocket: reconnect failed, a text of %d characters was not sent",
                     int(text.size()));
            return;
        }
        LY_WS_SESSION_LOG(QStringLiteral("send text, length: %1").arg(text.size()));
        emit reConnecSucceedtSignal();
        socket->sendTextMessage(text);
        return;
    }
    LY_WS_SESSION_LOG(QStringLiteral("send text, length: %1").arg(text.size()));
    socket->sendTextMessage(text);
}

void LYWebSocket::closeWebSocket()
{
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void LYWebSocket::reportConnected()
{
}

void LYWebSocket::reportDisconnected()
{
    emit ConnectFinish();
}

void LYWebSocket::reportReconnecting(const QString &)
{
}

void LYWebSocket::onConnected()
{
    connected = true;
    LY_WS_SESSION_LOG(QStringLiteral("WebSocket connected: IP"), LYWebSocketLog::safeAddress(url));
    LY_WS_DEBUG << "WebSocket connected";
    emit ConnectFinish();
    reportConnected();
}

void LYWebSocket::onDisConnected()
{
    connected = false;
    reportDisconnected();
}

void LYWebSocket::onTextMsgReceived(QString message)
{
    if (onText)
        onText(message);
}

void LYWebSocket::timerOutSlot()
{
    connected = false;
    emit ConnectFinish();
    // The handshake goes on; should it still complete, onConnected() runs.
    emit socket->disconnected();
}

void LYWebSocket::waitForConnection()
{
    QTimer timer;
    connect(&timer, SIGNAL(timeout()), this, SLOT(timerOutSlot()));
    QEventLoop loop;
    connect(this, &LYWebSocket::ConnectFinish, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
    timer.stop();
}

} // namespace Rara
