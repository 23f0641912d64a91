/*
 * Builds the addresses for the chat server's handshake and websocket, and unpacks the message
 * frames that come back. The caller fetches handshakeUrl(), takes the session id from the reply
 * with sessionIdOf() and puts it into websocketUrl(); each received frame then goes through
 * decode(), which calls the sink before it returns.
 */
#include "InkeCodec.h"

#include "LYChatServerAddress.h"
#include "LYJsonText.h"
#include "LYJsonView.h"

#include <QJsonArray>

namespace Rara {

namespace {

QString param(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl serverUrl(const char *scheme, const LYChatServerAddress &server, const QString &path, const QString &query)
{
    QUrl url;
    url.setScheme(QLatin1String(scheme));
    url.setHost(server.host());
    url.setPort(server.port());
    // Path and query arrive percent-encoded; tolerant mode keeps their escapes, where decoded mode
    // would turn "%2F" into "%252F".
    url.setPath(path, QUrl::TolerantMode);
    url.setQuery(query, QUrl::TolerantMode);
    return url;
}

} // namespace

InkeCodec::InkeCodec(Sink sink) : m_sink(std::move(sink)) {}

void InkeCodec::decode(const QString &frame) const
{
    // Only the leading marker is the frame's: the same four characters in a
    // chat text belong to the text.
    const QString prefix = messagePrefix();
    // A bare "3:::" with nothing behind it is dropped as well.
    if (!m_sink || frame.size() <= prefix.size() || !frame.startsWith(prefix))
        return;
    const QByteArray json = frame.midRef(prefix.size()).toUtf8();
    LYJsonView::withObject(json.constData(), json.size(), [this](const auto &payload) {
        // The sender's id stands once beside "ms", not in its elements, so it is read here and
        // handed to every message of the frame.
        const auto userId = payload.value(QLatin1String("userid"));
        const auto messages = payload.value(QLatin1String("ms")).toArray();
        for (const auto &element : messages)
            m_sink(Event::Message, InkeMessage(element.toObject(), userId));
    });
}

QString InkeCodec::roomIdOf(const QString &room)
{
    // With no "=" lastIndexOf gives -1, so mid(0) returns the whole text. An address ending in
    // "?uid=7&id=42" gives "42".
    return room.mid(room.lastIndexOf(QLatin1Char('=')) + 1);
}

QString InkeCodec::roomQueryOf(const QString &room)
{
    // The same address gives "uid=7&id=42".
    return room.mid(room.lastIndexOf(QLatin1Char('?')) + 1);
}

QString InkeCodec::sessionIdOf(const QString &handshakeReply)
{
    // "abc:60:60:websocket" gives "abc"; an empty reply gives an empty id.
    const int colon = handshakeReply.indexOf(QLatin1Char(':'));
    return colon < 0 ? handshakeReply : handshakeReply.left(colon);
}

QString InkeCodec::accessQuery(const Access &access, const QString &t)
{
    // "uid" and "token" are sent empty. Only the handshake passes t; the websocket address leaves
    // it out.
    QString query = QStringLiteral("uid=&place=room&sid=1&") + param("roomid", access.roomId)
                    + QStringLiteral("&token=&") + param("time", access.time) + QLatin1Char('&')
                    + param("nonce", access.nonce) + QLatin1Char('&') + param("sec", access.sec);
    if (!t.isEmpty())
        query += QLatin1Char('&') + param("t", t);
    return query;
}

QUrl InkeCodec::handshakeUrl(const LYChatServerAddress &server, const Access &access, const QString &t)
{
    return serverUrl("http", server, QStringLiteral("/socket.io/1/"), accessQuery(access, t));
}

QUrl InkeCodec::websocketUrl(const LYChatServerAddress &server, const QString &sessionId, const Access &access)
{
    // The session id comes from the server: encoded, it stays one path segment.
    const QString path = QStringLiteral("/socket.io/1/websocket/")
                         + QString::fromLatin1(QUrl::toPercentEncoding(sessionId));
    return serverUrl("ws", server, path, accessQuery(access));
}

} // namespace Rara
