#include "ZhanqiDM.h"

#include "LYCurlSimple.h"
#include "LYDanMuRecord.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"
#include "ZhanqiServerChoice.h"
#include "ZhanqiWebHost.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutexLocker>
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

ZhanqiDM::ZhanqiDM(int socketPollPauseMs)
    : LYDanMuReceiver(kKeepAliveMs)
    , m_gifts(ZhanqiRecordWriter::giftPlatformWord(), ZhanqiRecordWriter::giftCacheFileName(),
              &ZhanqiRecordWriter::defaultGiftEntry, QStringLiteral("gift info is not find!"))
    , m_codec([this](ZhanqiCodec::Event event, const ZhanqiMessage &message) { onCodecEvent(event, message); })
    , tcpSocket(socketPollPauseMs)
{
    m_gifts.load();
    tcpSocket.bindCallBack([this](char *data, int len) { recvCallBack(data, len); });
}

ZhanqiDM::~ZhanqiDM()
{
    stopAndJoin();
    m_connected = false;
    // No receive thread may outlive the members its callback uses.
    tcpSocket.closeServer();
}

void ZhanqiDM::startDanMu(QString room)
{
    openSession(room);
    stopKeepAlive();
    reportStatus(LYDanMuStatusText::prepareDanMu());
    reportStatus(LYDanMuStatusText::prepareServer());

    // Started again without a stop: the previous room's reads end here, and
    // nothing of this start can go out on that connection.
    m_connected = false;
    tcpSocket.closeServer();

    const Room found = lookUpRoom(room);
    // No connection is open, so the receive thread is not using these.
    m_codec.reset();
    m_writer.reset(new ZhanqiRecordWriter(
        found.roomId, [this](const QString &giftId) { return m_gifts.gift(giftId); },
        [this](const QString &text, int kind) { report(text, kind); }));
    {
        QMutexLocker lock(&m_loginMutex);
        m_login = ZhanqiCodec::Login();
        m_login.roomId = found.roomId;
        m_login.nickname = found.nickname;
    }

    connectServer(found.servers);

    const ZhanqiCodec::Login ticket = fetchTicket(found);
    {
        QMutexLocker lock(&m_loginMutex);
        m_login.gid = ticket.gid;
        m_login.sid = ticket.sid;
        m_login.timestamp = ticket.timestamp;
    }
    sendSvrisokreq();
}

void ZhanqiDM::stopDanMu()
{
    reportStatus(LYDanMuStatusText::prepareLeave());
    stopKeepAlive();
    m_connected = false;
    tcpSocket.closeServer();
    reportStatus(LYDanMuStatusText::left());
    closeSession();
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

void ZhanqiDM::connectServer(const QString &servers)
{
    const ZhanqiServerChoice choice = ZhanqiServerChoice::fromServers(servers);
    int result = -1;
    if (!choice.isValid()) {
        LY_SLOG << QStringLiteral("chat server list refused:") << choice.error();
    } else {
        // Set first: the receive thread starts inside the connect and may
        // find the connection gone before it returns.
        m_connected = true;
        result = tcpSocket.connectServer(choice.host().toLatin1().constData(), choice.port());
    }
    if (result < 0) {
        m_connected = false;
        LY_SLOG << "connect zhanqi server failed!"
                << QStringLiteral("%1:%2").arg(choice.host()).arg(choice.port());
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    reportStatus(LYDanMuStatusText::connected());
    startKeepAlive();
}

int ZhanqiDM::send(const QByteArray &frame)
{
    return tcpSocket.selectSend(frame.constData(), frame.size());
}

void ZhanqiDM::sendSvrisokreq()
{
    const int sent = send(ZhanqiCodec::serverCheckRequest());
    LY_SLOG << QStringLiteral("svrisokreq sent:") + QString::number(sent);
}

void ZhanqiDM::sendAlive()
{
    const int sent = send(ZhanqiCodec::keepAlive());
    if (sent < 0)
        LY_SLOG << "zhanqi keep-alive send failed";
}

void ZhanqiDM::timeroutSlots()
{
    if (m_connected.load())
        sendAlive();
}

void ZhanqiDM::recvCallBack(char *data, int len)
{
    if (!data || len == 0) {
        connectionLost("the zhanqi chat server closed the connection");
        return;
    }
    if (len < 0) {
        connectionLost("reading from the zhanqi chat server failed");
        return;
    }
    m_codec.feed(data, len);
}

void ZhanqiDM::onCodecEvent(ZhanqiCodec::Event event, const ZhanqiMessage &message)
{
    switch (event) {
    case ZhanqiCodec::Event::ServerReady:
    case ZhanqiCodec::Event::UserOnline: {
        ZhanqiCodec::Login login;
        {
            QMutexLocker lock(&m_loginMutex);
            login = m_login;
        }
        // Each frame whole in one send; their sizes only, the login carries the sid.
        for (const QByteArray &frame : ZhanqiCodec::answerTo(event, login)) {
            const int sent = send(frame);
            if (event == ZhanqiCodec::Event::ServerReady)
                LY_SLOG << QStringLiteral("login frame sent:") + QString::number(sent);
        }
        break;
    }
    case ZhanqiCodec::Event::Message:
        if (m_writer)
            m_writer->write(message);
        break;
    case ZhanqiCodec::Event::StreamError:
        connectionLost("the zhanqi chat stream is broken");
        break;
    }
}

void ZhanqiDM::connectionLost(const char *why)
{
    // Once per connection: a closed socket keeps reading as closed until its
    // loop stops.
    if (!m_connected.exchange(false))
        return;
    LY_SLOG << why;
    // From inside the callback this only ends the receive loop.
    tcpSocket.closeServer();
    reportStatus(LYDanMuStatusText::connectFailed());
}

} // namespace Rara
