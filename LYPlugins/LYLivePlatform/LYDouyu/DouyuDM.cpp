/*
 * Connects a room's chat to the host queue. A room given as an address, a name or a number is
 * resolved to a numeric id, over the web API if needed, and lookUp() stores that id and returns
 * the chat server to use. The codec's events then drive the session: the login answer triggers the
 * join request with the stored id, messages go to the host queue, and errors report the connection
 * as lost.
 */
#include "DouyuDM.h"

#include "DouyuWebAddress.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYResolveJson.h"
#include "LYServiceConfig.h"
#include "LYSessionLog.h"

#include <QRegularExpression>
#include <QStringList>

namespace Rara {

namespace {

// "a/b/123" gives "123", and a text without a slash gives itself. Empty parts are kept, so the
// list has at least one entry and last() is valid even for an empty room; a trailing slash gives
// an empty part.
QString lastPart(const QString &room)
{
    return room.split(QLatin1Char('/'), Qt::KeepEmptyParts).last();
}

bool isDecimal(const QString &part)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(part).hasMatch();
}

} // namespace

DouyuDM::DouyuDM()
    : LYTcpDanMuReceiver(kKeepAliveMs, OnLoss::Restart)
    , m_gifts(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"))
    , m_writer(hostQueueLookup(), hostQueueSink(), DouyuWebAddress::avatarHost())
    , m_codec([this](DouyuCodec::Event event, const DouyuMessage &message) { onCodecEvent(event, message); })
{
    waitForFirstGifts(m_gifts);
}

// Runs while the members are still alive: the codec, writer and gift list are destroyed only after
// this body ends.
DouyuDM::~DouyuDM()
{
    if (isSessionOpen())
        stopForDelete();
    shutDown();
}

QString DouyuDM::lookUpRoomId(const QString &name) const
{
    const QString url = DouyuWebAddress::roomApiUrl(name);
    if (url.isEmpty()) {
        // An empty request address can have more than one cause; the extra log line singles out
        // the missing setting.
        if (!LYServiceConfig::url(QStringLiteral("douyu.api")).isValid())
            LY_SLOG << "the open room API address (services.ini douyu.api) is not set";
        LY_SLOG << "roomID is null";
        return QString();
    }

    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, std::string(), nullptr);
    LYResolveJson *json = LYResolveJson::instance();
    const QString id = json->getString(json->getObject(reply, QStringLiteral("data")), QStringLiteral("room_id"));
    if (id.isEmpty()) {
        // A transfer error is logged only when no id came out; a reply that merely lacks room_id
        // logs just the second line.
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room look-up failed:" << curl.lastErrorString();
        LY_SLOG << "roomID is null";
    }
    return id;
}

// A room whose last part is a number is returned unchanged. For a name the result ends in the
// looked-up id, so getRoomID() can read it back without a second request; with no site set, the
// bare id serves the same way.
QString DouyuDM::getRoomUrl(const QString &room) const
{
    const QString part = lastPart(room);
    if (isDecimal(part))
        return room;
    const QString id = lookUpRoomId(part);
    const QString site = DouyuWebAddress::webBase();
    if (site.isEmpty()) {
        LY_SLOG << "the web site address (services.ini douyu.web) is not set";
        return id;
    }
    return site + QLatin1Char('/') + id;
}

QString DouyuDM::getRoomID(const QString &room) const
{
    const QString part = lastPart(room);
    return isDecimal(part) ? part : lookUpRoomId(part);
}

void DouyuDM::prepare()
{
    m_gifts.load();
}

LYTcpDanMuReceiver::ChatServer DouyuDM::lookUp(const QString &room, quint64 session)
{
    ChatServer server;
    server.room = getRoomUrl(room);
    // Resolving a name waits for a web request, and the session may have been replaced meanwhile;
    // an outdated look-up leaves here before it can overwrite roomId.
    if (!isCurrent(session))
        return server;
    const QString id = getRoomID(server.room);
    LY_SLOG << QStringLiteral("m_roomUrl:") + server.room + QStringLiteral("&roomIDstr:") + id;
    // Kept for onCodecEvent(), which needs it for the join request once the server has answered
    // the login.
    roomId = id;

    const QUrl chat = DouyuWebAddress::chatServer(DouyuCodec::kChatPort);
    if (!chat.isValid()) {
        LY_SLOG << "the chat server address (services.ini douyu.chat) is not set";
        // Only the room is filled in; host and port keep their initial values.
        return server;
    }
    server.host = chat.host();
    server.port = chat.port();
    return server;
}

// Login alone is sent at first; the join request waits for the server's answer in onCodecEvent().
QVector<QByteArray> DouyuDM::loginFrames()
{
    return {DouyuCodec::loginRequest()};
}

QByteArray DouyuDM::keepAliveFrame()
{
    const QByteArray frame = DouyuCodec::keepAliveRequest(LYDanMuRecord::timeNow());
    // Skips the 12 binary header bytes so that only the message text is logged.
    LY_SLOG << "keep live :" << QString::fromUtf8(frame.mid(DouyuCodec::kHeaderSize));
    return frame;
}

QByteArray DouyuDM::logoutFrame()
{
    return DouyuCodec::logoutRequest();
}

// Socket's receive thread, from inside feed().
void DouyuDM::onCodecEvent(DouyuCodec::Event event, const DouyuMessage &message)
{
    switch (event) {
    case DouyuCodec::Event::LoginAnswer:
        // Written at once: the server's first message, and it sends no chats
        // before the join, so no backlog can stand behind it for the
        // keep-alive's rule to guard.
        if (!send(DouyuCodec::joinGroupRequest(roomId)))
            return;
        write(message);
        break;
    case DouyuCodec::Event::Message:
        write(message);
        break;
    case DouyuCodec::Event::ServerError:
        connectionLost(QStringLiteral("douyu danmu server Disconnect"));
        break;
    case DouyuCodec::Event::StreamError:
        connectionLost(QStringLiteral("receive server message err!"));
        break;
    }
}

void DouyuDM::write(const DouyuMessage &message)
{
    // The message is queued under the session being read, with m_writer supplied as the function
    // that turns it into host output.
    hostQueue().write(readSession(), message, [this](const DouyuMessage &m) { m_writer.write(m); });
}

} // namespace Rara
