#include "LYSWebSocket.h"

#include "LYWebSocketLog.h"

#include <QMetaType>
#include <QWebSocket>

LYSWebSocket::LYSWebSocket(QObject *parent)
    : Rara::LYWebSocket(parent)
{
    qRegisterMetaType<QList<QSslError>>();
    connect(webSocket(), QOverload<const QList<QSslError> &>::of(&QWebSocket::sslErrors),
            this, &LYSWebSocket::onSslErrors);
}

LYSWebSocket::~LYSWebSocket() = default;

void LYSWebSocket::reportConnected()
{
    emit ConnectSuccess();
}

void LYSWebSocket::reportDisconnected()
{
    LY_WS_SESSION_LOG(QStringLiteral("WebSocket disconnected: IP"),
                      Rara::LYWebSocketLog::safeAddress(address()));
    emit ConnectFinish();
    emit ConnectFailure();
}

void LYSWebSocket::reportReconnecting(const QString &text)
{
    LY_WS_DEBUG << "socket valid:" << webSocket()->isValid();
    LY_WS_DEBUG << "reconnect, send: text of length" << text.size();
}

void LYSWebSocket::onSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: the handshake fails and the wait ends like any failed attempt.
    LY_WS_DEBUG << "WebSocket TLS errors:" << errors.size();
}
