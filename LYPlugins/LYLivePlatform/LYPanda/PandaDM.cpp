/*
 * Finds a room's chat server with two web requests and passes decoded chat on as reports. lookUp()
 * asks the web host first, uses that reply to query the chat-info host, then keeps the login in
 * m_login and returns the server's host and port. An empty ChatServer means there is nothing to
 * connect to. Decoded messages go from the codec to the writer, whose output leaves through
 * report(); a broken stream ends in connectionLost().
 */
#include "PandaDM.h"

#include "LYChatServerAddress.h"
#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYPlatformAddress.h"
#include "LYSessionLog.h"
#include "LYWebRequest.h"
#include "PandaWebAddress.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Rara {

namespace {

// One GET without a cookie; empty when it failed or there is no address.
QString fetch(const QString &key, const QString &path, const QString &query, const char *what)
{
    // An unusable setting is caught before any request, so the log names the key to correct
    // instead of a failed download.
    const QString url = PandaWebAddress::url(key, path, query);
    if (url.isEmpty()) {
        LY_SLOG << QStringLiteral("%1: services.ini %2 is empty or not an http(s) address")
                       .arg(QLatin1String(what), key);
        return QString();
    }
    return LYWebRequest::publicPage(url, what);
}

QJsonObject dataOf(const QString &reply)
{
    // A reply without a "data" object gives an empty one, so later reads find Undefined values and
    // need no check of their own.
    return LYJsonText::readObject(reply).value(QStringLiteral("data")).toObject();
}

// An id as a whole number's text, from a number (its whole part; "0" beyond
// 2^53) or a text of digits; "-1" when it is neither.
QString idOf(const QJsonValue &value)
{
    LYJsonText::IntegerRule rule;
    rule.beyond = LYJsonText::IntegerRule::Beyond::Zero;
    return LYJsonText::integerText(value, rule);
}

// A value as text with all its digits (a time in milliseconds has 13).
QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)), 17);
}

} // namespace

PandaDM::PandaDM()
    : LYTcpDanMuReceiver(kKeepAliveMs, OnLoss::Restart)
    , m_writer(PandaWebAddress::bambooIcon(), [this](const QString &text, int kind) { report(text, kind); })
    , m_codec([this](PandaCodec::Event event, const PandaMessage &message) { onCodecEvent(event, message); })
{
}

PandaDM::~PandaDM()
{
    // Has to run in this destructor: by the time the base class's runs, the writer and codec are
    // destroyed and this class's overrides no longer apply.
    shutDown();
}

QString PandaDM::getRoomID(const QString &roomUrl)
{
    return LYPlatformAddress::roomNumberOf(roomUrl);
}

LYTcpDanMuReceiver::OnLoss PandaDM::onLoss(Loss cause) const
{
    return reportEndsRestartErrors(cause);
}

LYTcpDanMuReceiver::ChatServer PandaDM::lookUp(const QString &room, quint64 session)
{
    using PandaWebAddress::param;
    const QString roomId = getRoomID(room);
    const QString room1 = fetch(PandaWebAddress::webKey(), QStringLiteral("/ajax_chatroom"),
                                param(QStringLiteral("roomid"), roomId) + QLatin1Char('&')
                                    + param(QStringLiteral("_"), LYDanMuRecord::timeNow()),
                                "chat room");
    // The session may have ended while the request ran. Asked after each fetch, this stops an
    // outdated lookup before it sends another request or overwrites m_login.
    if (!isCurrent(session))
        return ChatServer();
    const QJsonObject first = dataOf(room1);

    // A failed first reply does not stop the lookup: rid then reads "-1" and the second request is
    // still made.
    const QString query = QStringList{param(QStringLiteral("rid"), idOf(first.value(QLatin1String("rid")))),
                                      param(QStringLiteral("roomid"), roomId),
                                      param(QStringLiteral("retry"), QStringLiteral("0")),
                                      param(QStringLiteral("sign"), textOf(first, "sign")),
                                      param(QStringLiteral("ts"), textOf(first, "ts")),
                                      param(QStringLiteral("_"), LYDanMuRecord::timeNow())}
                              .join(QLatin1Char('&'));
    const QString info = fetch(PandaWebAddress::chatInfoKey(), QStringLiteral("/chatroom/getinfo"), query, "chat info");
    if (!isCurrent(session))
        return ChatServer();
    const QJsonObject data = dataOf(info);

    // The login is filled from the second reply alone. The sign and ts of the first reply serve
    // only the query above and must not be mixed in here.
    PandaCodec::Login login;
    login.rid = idOf(data.value(QLatin1String("rid")));
    login.appid = textOf(data, "appid");
    login.ts = textOf(data, "ts");
    login.sign = textOf(data, "sign");
    login.authType = textOf(data, "authType");
    const QJsonArray addresses = data.value(QLatin1String("chat_addr_list")).toArray();
    // Only the first listed server is tried. A missing or empty list gives an empty text here,
    // which is left to the isValid() check below.
    const LYChatServerAddress address = LYChatServerAddress::fromHostPort(addresses.at(0).toString());
    // The replies carry the signature: their sizes only.
    LY_SLOG << QStringLiteral("room %1: chat room reply of %2 characters, chat info reply of %3, %4 chat servers")
                   .arg(roomId)
                   .arg(room1.size())
                   .arg(info.size())
                   .arg(addresses.size());

    // loginPacket() returns nothing for such a login, so a connection opened with it could not log
    // in.
    if (!login.isSendable()) {
        LY_SLOG << QStringLiteral("the chat credentials hold a line break or NUL; no login is sent");
        LY_SLOG << "connect panda server failed!";
        return ChatServer();
    }
    if (!address.isValid()) {
        LY_SLOG << QStringLiteral("chat server refused:") << address.error();
        LY_SLOG << "connect panda server failed!";
        return ChatServer();
    }
    // Stored only after the session, credential and address checks, so a lookup that fails leaves
    // the previous login in place and a new one matches the server returned below.
    m_login = login;
    ChatServer server;
    server.host = address.host();
    server.port = address.port();
    return server;
}

void PandaDM::onCodecEvent(PandaCodec::Event event, const PandaMessage &message)
{
    switch (event) {
    case PandaCodec::Event::Message:
        m_writer.write(message);
        break;
    case PandaCodec::Event::StreamError:
        // The codec ignores further bytes until its reset(), so reading on from this connection
        // would bring no more chat. The message that comes with this event is empty and is not
        // used.
        connectionLost(QStringLiteral("the panda chat stream is broken"), Loss::StreamBroken);
        break;
    }
}

} // namespace Rara
