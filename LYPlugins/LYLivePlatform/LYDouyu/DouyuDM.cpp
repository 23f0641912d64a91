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

DouyuDM::DouyuDM(int socketPollPauseMs)
    : LYDanMuReceiver(kKeepAliveMs)
    , m_gifts(QStringLiteral("douyu"), QStringLiteral("douyuGiftJson.json"))
    , m_writer([this](const QString &giftId) { return m_gifts.gift(giftId); },
               [this](const QString &text, int kind) { report(text, kind); })
    , m_codec([this](DouyuCodec::Event event, const DouyuMessage &message) { onCodecEvent(event, message); })
    , socket(socketPollPauseMs)
{
    m_gifts.load();
}

DouyuDM::~DouyuDM()
{
    if (!stopped)
        stopDanMu();
    stopAndJoin();
    // A run() that connected after the stop closes again itself; this makes
    // sure no receive thread outlives the members it uses.
    socket.closeServer();
}

QString DouyuDM::lookUpRoomId(const QString &name) const
{
    const QString url = DouyuWebAddress::roomApiUrl(name);
    if (url.isEmpty()) {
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
        if (curl.lastError() != CURLE_OK)
            LY_SLOG << "room look-up failed:" << curl.lastErrorString();
        LY_SLOG << "roomID is null";
    }
    return id;
}

QString DouyuDM::getRoomUrl(const QString &room) const
{
    const QString part = lastPart(room);
    if (isDecimal(part))
        return room;
    const QString id = lookUpRoomId(part);
    QUrl site = LYServiceConfig::url(QStringLiteral("douyu.web"));
    if (!site.isValid()) {
        LY_SLOG << "the web site address (services.ini douyu.web) is not set";
        return id;
    }
    site.setPath(QStringLiteral("/"));
    site.setQuery(QString());
    site.setFragment(QString());
    return site.toString(QUrl::FullyEncoded) + id;
}

QString DouyuDM::getRoomID(const QString &room) const
{
    const QString part = lastPart(room);
    return isDecimal(part) ? part : lookUpRoomId(part);
}

void DouyuDM::startDanMu(QString room)
{
    ++m_generation;
    reportStatus(LYDanMuStatusText::prepareDanMu());
    const QString roomUrl = getRoomUrl(room);
    // Started again without a stop: the previous room's reads end here
    // rather than reach the new session.
    socket.closeServer();
    stopped = false;
    openSession(roomUrl);
    socket.bindCallBack([this](char *data, int len) { recvCallBack(data, len); });
    reportStatus(LYDanMuStatusText::prepareServer());
    // A run() of an earlier start may still be finishing its blocking calls;
    // it gives up once they return, and start() would not run a second one.
    wait();
    connectResult = -1;
    m_roomUrl = roomUrl;
    m_runGeneration = m_generation;
    start();
    startKeepAlive();
}

void DouyuDM::stopDanMu()
{
    ++m_generation;
    stopKeepAlive();
    reportStatus(LYDanMuStatusText::prepareLeave());
    // Refused by the socket when there is no connection.
    send(DouyuCodec::logoutRequest());
    socket.closeServer();
    connectResult = -1;
    reportStatus(LYDanMuStatusText::left());
    stopped = true;
    closeSession();
}

bool DouyuDM::isCurrent(quint64 generation) const
{
    return m_generation.load() == generation && !isInterruptionRequested();
}

void DouyuDM::run()
{
    const quint64 generation = m_runGeneration;
    const QString id = getRoomID(m_roomUrl);
    LY_SLOG << QStringLiteral("m_roomUrl:") + m_roomUrl + QStringLiteral("&roomIDstr:") + id;
    if (!isCurrent(generation))
        return;
    // The previous connection's receive thread is gone once this returns, so
    // the codec and the room id can change for the new one.
    socket.closeServer();
    m_codec.reset();
    roomId = id;
    connectServer(generation);
}

void DouyuDM::connectServer(quint64 generation)
{
    int result = -1;
    const QUrl chat = LYServiceConfig::url(QStringLiteral("douyu.chat"), DouyuCodec::kChatPort);
    if (!chat.isValid())
        LY_SLOG << "the chat server address (services.ini douyu.chat) is not set";
    else
        result = socket.connectServer(chat.host().toUtf8().constData(), chat.port());

    if (!isCurrent(generation)) {
        // Stopped or started again while connecting.
        if (result == 0)
            socket.closeServer();
        return;
    }
    connectResult = result < 0 ? -1 : 0;
    if (result < 0) {
        LY_SLOG << "connect douyu server failed!";
        reportStatus(LYDanMuStatusText::connectFailed());
        return;
    }
    reportStatus(LYDanMuStatusText::connected());
    loginRep();
}

int DouyuDM::send(const QByteArray &frame)
{
    return socket.selectSend(frame.constData(), frame.size());
}

void DouyuDM::loginRep()
{
    send(DouyuCodec::loginRequest());
}

void DouyuDM::joinGroup()
{
    send(DouyuCodec::joinGroupRequest(roomId));
}

void DouyuDM::timeroutSlots()
{
    if (connectResult.load() == 0)
        sendKeepLiveMsg();
}

void DouyuDM::sendKeepLiveMsg()
{
    const QByteArray frame = DouyuCodec::keepAliveRequest(LYDanMuRecord::timeNow());
    LY_SLOG << "keep live :" << QString::fromUtf8(frame.mid(DouyuCodec::kHeaderSize));
    if (send(frame) == -1) {
        LY_SLOG << "douyu danmu server Disconnect";
        requestRestart();
    }
}

// Socket's receive thread.
void DouyuDM::recvCallBack(char *data, int len)
{
    // 0: the peer closed; -1: a read error. A dead connection shows at the
    // next keep-alive.
    if (!data || len < 1)
        return;
    m_codec.feed(data, len);
}

// Socket's receive thread, from inside recvCallBack.
void DouyuDM::onCodecEvent(DouyuCodec::Event event, const DouyuMessage &message)
{
    switch (event) {
    case DouyuCodec::Event::LoginAnswer:
        joinGroup();
        m_writer.write(message);
        break;
    case DouyuCodec::Event::Message:
        m_writer.write(message);
        break;
    case DouyuCodec::Event::ServerError:
        LY_SLOG << "douyu danmu server Disconnect";
        requestRestart();
        break;
    case DouyuCodec::Event::StreamError:
        LY_SLOG << "receive server message err!" << m_roomUrl;
        requestRestart();
        break;
    }
}

} // namespace Rara
