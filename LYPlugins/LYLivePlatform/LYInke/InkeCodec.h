#pragma once

#include "InkeMessage.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace Rara {

class LYChatServerAddress;

// The chat server's socket.io (protocol version 1) traffic, both ways.
//
// Client to server: the HTTP handshake GET /socket.io/1/?<access> answered
// by "<session id>:<heartbeat>:<close>:<transports>", then the websocket
// transport /socket.io/1/websocket/<session id>?<access>, on which the
// client sends only the heartbeat "2::".
//
// Server to client: text frames. A message frame is "3:::" followed by a
// JSON object whose "ms" lists the messages; each element is handed on, in
// order. Every other frame (connect "1::", heartbeat "2::", events, ...) is
// ignored. Owns no socket, timer or thread.
class InkeCodec
{
public:
    enum class Event {
        Message, // one element of a message frame's "ms"
    };
    using Sink = std::function<void(Event event, const InkeMessage &message)>;

    // What the room-share reply hands out for the chat server, and the room.
    struct Access
    {
        QString roomId;
        QString time;
        QString nonce;
        QString sec;
    };

    explicit InkeCodec(Sink sink);

    // One text frame as the transport received it.
    void decode(const QString &frame) const;

    static QString heartbeat() { return QStringLiteral("2::"); }
    static QString messagePrefix() { return QStringLiteral("3:::"); }

    // The room string is the room page's address, .../live.html?uid=<uid>&id=<live id>.
    // The room id: what follows its last "=" (all of it when it has none).
    static QString roomIdOf(const QString &room);
    // The query the room-share request carries: what follows its last "?"
    // (all of it when it has none).
    static QString roomQueryOf(const QString &room);

    // The handshake reply's session id: its text before the first ":" (all
    // of it when it holds none).
    static QString sessionIdOf(const QString &handshakeReply);
    // uid=&place=room&sid=1&roomid=..&token=&time=..&nonce=..&sec=..[&t=..],
    // every value encoded; no "t" when t is empty.
    static QString accessQuery(const Access &access, const QString &t = QString());
    // http://<server>/socket.io/1/?<access query with t>
    static QUrl handshakeUrl(const LYChatServerAddress &server, const Access &access, const QString &t);
    // ws://<server>/socket.io/1/websocket/<session id>?<access query>
    static QUrl websocketUrl(const LYChatServerAddress &server, const QString &sessionId, const Access &access);

private:
    Sink m_sink;
};

} // namespace Rara
