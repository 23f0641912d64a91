/*
 * Turns the base socket's reports into Qt signals and log output. The constructor also routes the
 * QWebSocket's TLS errors to a slot that only notes their count.
 */
#include "LYSWebSocket.h"

#include "LYSessionLog.h"

#include <QDebug>
#include <QMetaType>
#include <QWebSocket>

LYSWebSocket::LYSWebSocket(QObject *parent)
    : Rara::LYWebSocket(parent)
{
    // A queued connection can carry the error list only if its type is registered.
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
    LY_SLOG << QStringLiteral("WebSocket disconnected: IP") << loggableAddress();
    // With direct connections, slots on ConnectFinish have run before ConnectFailure goes out.
    emit ConnectFinish();
    emit ConnectFailure();
}

void LYSWebSocket::reportReconnecting(const QString &text)
{
    qDebug().noquote() << "socket valid:" << webSocket()->isValid();
    qDebug().noquote() << "reconnect, send: text of length" << text.size();
}

void LYSWebSocket::onSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: the handshake fails and the wait ends like any failed attempt.
    qDebug().noquote() << "WebSocket TLS errors:" << errors.size();
}
