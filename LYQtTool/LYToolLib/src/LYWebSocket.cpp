#include "LYWebSocket.h"

#include "LYSessionLog.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketProtocol>

namespace Rara {

QString LYWebSocket::loggableAddress() const
{
    // Tokens and keys travel in the user info and the query.
    return QUrl(url, QUrl::TolerantMode)
        .toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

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
    this->url = std::move(url);
    qDebug().noquote() << loggableAddress();
    this->onText = std::move(onText);
    this->timeoutMs = timeoutMs;
    qDebug().noquote() << "bind func succeed!";
    socket->open(QUrl(this->url, QUrl::TolerantMode));
    waitForConnection();
}

bool LYWebSocket::sendTextMsg(QString text)
{
    if (!connected) {
        if (url.isEmpty()) {
            LY_SLOG << QStringLiteral("WebSocket not connected, text not sent, length: %1")
                                  .arg(text.size());
            return false;
        }
        reportReconnecting(text);
        socket->open(QUrl(url, QUrl::TolerantMode));
        waitForConnection();
        if (!connected) {
            // The listeners heard the failure from the wait; the text stays the caller's.
            LY_SLOG << QStringLiteral("WebSocket reconnect failed, text not sent, length: %1")
                                  .arg(text.size());
            qWarning("LYWebSocket: reconnect failed, a text of %d characters was not sent",
                     int(text.size()));
            return false;
        }
        LY_SLOG << QStringLiteral("send text, length: %1").arg(text.size());
        emit reConnecSucceedtSignal();
        socket->sendTextMessage(text);
        return true;
    }
    LY_SLOG << QStringLiteral("send text, length: %1").arg(text.size());
    socket->sendTextMessage(text);
    return true;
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
    LY_SLOG << QStringLiteral("WebSocket connected: IP") << loggableAddress();
    qDebug().noquote() << "WebSocket connected";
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
