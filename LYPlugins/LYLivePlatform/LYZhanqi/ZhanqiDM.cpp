#include "ZhanqiDM.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "ZhanqiServerChoice.h"
#include "ZhanqiWebHost.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

namespace Rara {

namespace {

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// One GET with no cookie; empty when it failed.
QString get(const QString &url, const char *what)
{
    if (url.isEmpty()) {
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(": the web host address (services.ini zhanqi.web) is not set");
        return QString();
    }
    LYCurlSimple curl;
    const QString reply = curl.GetSimple(url, std::string(), nullptr);
    if (curl.lastError() != CURLE_OK)
        LY_SLOG << QString::fromLatin1(what) + QStringLiteral(" failed:") << curl.lastErrorString();
    return reply;
}

} // namespace

ZhanqiDM::ZhanqiDM()
    : LYTcpDanMuReceiver(kKeepAliveMs, OnLoss::ReportFailed)
    , m_gifts(ZhanqiRecordWriter::giftPlatformWord(), ZhanqiRecordWriter::giftCacheFileName(),
              &ZhanqiRecordWriter::defaultGiftEntry, QStringLiteral("gift info is not find!"))
    , m_codec([this](ZhanqiCodec::Event event, const ZhanqiMessage &message) { onCodecEvent(event, message); })
{
    waitForFirstGifts(m_gifts);
}

ZhanqiDM::~ZhanqiDM()
{
    shutDown();
}

void ZhanqiDM::prepare()
{
    m_gifts.load();
}

LYTcpDanMuReceiver::ChatServer ZhanqiDM::lookUp(const QString &room, quint64 session)
{
    const Room found = lookUpRoom(room);
    if (!isCurrent(session))
        return ChatServer();
    // The ticket is asked for whatever the server list says, as it always was.
    const ZhanqiCodec::Login ticket = fetchTicket(found);
    m_login = ticket;
    m_login.roomId = found.roomId;
    m_login.nickname = found.nickname;
    // Nothing is held now: the session's open sent it out.
    m_writer.reset(new ZhanqiRecordWriter(found.roomId, hostQueueLookup(), hostQueueSink()));

    ChatServer server;
    const LYChatServerAddress choice = ZhanqiServerChoice::fromServers(found.servers);
    if (!choice.isValid()) {
        LY_SLOG << QStringLiteral("chat server list refused:") << choice.error();
        return server;
    }
    server.host = choice.host();
    server.port = choice.port();
    return server;
}

QVector<QByteArray> ZhanqiDM::loginFrames()
{
    return {ZhanqiCodec::serverCheckRequest()};
}

ZhanqiDM::Room ZhanqiDM::lookUpRoom(const QString &room) const
{
    Room found;
    // The room page as the host gives it, scheme and all.
    LYResolveJson *json = LYResolveJson::instance();
    const QString page = get(room, "room page");
    found.roomId = json->regexFrom(page, QStringLiteral("\"RoomId\":(.+?),\"ComLayer\""));
    found.uid = json->regexFrom(page, QStringLiteral("\"uid\":\"(.+?)\","));
    LY_SLOG << QStringLiteral("zhanqi room id:") + found.roomId;

    const QString reply = get(ZhanqiWebHost::url(QStringLiteral("/api/static/live.roomid/") + encoded(found.roomId)
                                                 + QStringLiteral(".json")),
                              "room description");
    const QJsonObject data = ZhanqiWebHost::data(reply);
    found.servers = ZhanqiWebHost::text(data.value(QStringLiteral("flashvars")).toObject(), QStringLiteral("Servers"));
    found.nickname = ZhanqiWebHost::text(data, QStringLiteral("nickname"));
    return found;
}

ZhanqiCodec::Login ZhanqiDM::fetchTicket(const Room &room) const
{
    const QString minutes = QString::number(QDateTime::currentSecsSinceEpoch() / 60);
    const QString reply = get(ZhanqiWebHost::url(QStringLiteral("/api/public/room.viewer"),
                                                 QStringLiteral("uid=") + encoded(room.uid) + QStringLiteral("&_t=")
                                                     + minutes),
                              "viewer ticket");
    const QJsonObject data = ZhanqiWebHost::data(reply);
    ZhanqiCodec::Login ticket;
    ticket.gid = ZhanqiWebHost::text(data, QStringLiteral("gid")).toInt();
    ticket.sid = ZhanqiWebHost::text(data, QStringLiteral("sid"));
    ticket.timestamp = ZhanqiWebHost::text(data, QStringLiteral("timestamp")).toInt();
    // The session id is a secret: its length only.
    LY_SLOG << QStringLiteral("viewer ticket: gid %1, sid of %2 characters").arg(ticket.gid).arg(ticket.sid.size());
    return ticket;
}

void ZhanqiDM::onCodecEvent(ZhanqiCodec::Event event, const ZhanqiMessage &message)
{
    switch (event) {
    case ZhanqiCodec::Event::ServerReady:
        // Their sizes only: the login carries the sid.
        for (const QByteArray &frame : ZhanqiCodec::answerTo(event, m_login)) {
            if (!send(frame))
                return;
            LY_SLOG << QStringLiteral("login frame sent:") + QString::number(frame.size());
        }
        break;
    case ZhanqiCodec::Event::UserOnline:
        // A keep-alive, made as the reading comes to it, which may be as it
        // goes on after a wait for the host.
        for (const QByteArray &frame : ZhanqiCodec::answerTo(event, m_login)) {
            if (!sendUnderKeepAliveRule(frame))
                return;
        }
        break;
    case ZhanqiCodec::Event::Message:
        if (!m_writer)
            break;
        hostQueue().writeKeeping(
            readSession(), [&] { m_writer->write(message); },
            [&] {
                // The message may be a view of the codec's bytes: a held
                // one keeps an object of its own.
                return LYHostQueue::Held([this, kept = ZhanqiMessage(message.command(), message.object())] {
                    m_writer->write(kept);
                });
            });
        break;
    case ZhanqiCodec::Event::StreamError:
        connectionLost(QStringLiteral("the zhanqi chat stream is broken"));
        break;
    }
}

} // namespace Rara
