/*
 * Acts as a draw centre on two links at once: a websocket to the lottery service and a client on
 * the fake hub. goOnline opens the socket and reports the identity; an applyInteract then makes
 * accept join the named room, after which joined opens a camera, announces itself and relays the
 * success. Tickets relayed to it are collected, and sendResult looks its lottery number up in
 * them. The host's quit message, or a call to leaveRoom, ends the stay and reports the clerk free.
 */
#include "LYScriptedDrawCentre.h"

#include "ILiveFakeHub.h"
#include "LiveCustomMessage.h"
#include "LotteryWsProtocol.h"
#include "LYResolveJson.h"
#include "LYWaitFor.h"

#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

namespace LYTest {

namespace P = LotteryWsProtocol;

namespace {

// The room custom messages a draw centre sends and heeds.
constexpr int kAnnounce = 1;
constexpr int kHostQuit = 2;

void noOk(void *) {}
void noErr(int, const char *, void *) {}

// Reads one field of the first ticket in an inner frame. Further tickets in the frame are not
// looked at, and a frame without tickets gives an empty string.
QString ticketField(const QString &inner, const char *key)
{
    const LYResolveJson &json = *LYResolveJson::instance();
    const QStringList list = P::tickets(P::dataOf(inner));
    return list.isEmpty() ? QString() : json.getString(list.first(), QString::fromLatin1(key));
}

} // namespace

LYScriptedDrawCentre::LYScriptedDrawCentre(ILiveFakeHub *hub, const QString &id, const QString &sdkId, QObject *parent)
    : QObject(parent), m_id(id), m_sdkId(sdkId), m_hub(hub), m_client(new ILiveFakeClient(hub, this))
{
    m_client->setMessageCallback(&LYScriptedDrawCentre::onMessage, this);
    // A small picture: its frames cross a socket to the console many times a second.
    m_client->setCameraFormat(160, 120, 0);
    m_client->iLiveInit(1400000001, 1, 1);
    // The constructor does not wait for the login, and its callbacks ignore the outcome.
    m_client->iLiveLogin(sdkId.toUtf8().constData(), "sig", &noOk, &noErr, nullptr);
}

LYScriptedDrawCentre::~LYScriptedDrawCentre()
{
    if (m_socket)
        m_socket->abort();
}

bool LYScriptedDrawCentre::goOnline(const QString &serviceBase, int timeoutMs)
{
    // A second call starts afresh: deleting the old socket also ends its signals, so onText hears
    // only the new connection.
    delete m_socket;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &LYScriptedDrawCentre::onText);
    QUrl url(serviceBase + QStringLiteral("/"));
    url.setQuery(QUrlQuery{{QStringLiteral("token"), QStringLiteral("tok-") + m_id}});
    m_socket->open(url);
    // On a time-out nothing has been reported, and the socket stays in place until the next call
    // or the destructor.
    if (!waitFor([this] { return isOnline(); }, timeoutMs))
        return false;
    P::Identity self;
    self.role = QStringLiteral("1");
    self.id = m_id;
    self.sdkId = m_sdkId;
    self.nickname = QStringLiteral("clerk ") + m_id;
    // The identity goes first, since the service has no id for this connection before it.
    send(P::liveReportOnline(self));
    send(P::reportFree(m_id));
    return true;
}

void LYScriptedDrawCentre::dropConnection()
{
    if (m_socket)
        m_socket->abort();
}

bool LYScriptedDrawCentre::isOnline() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

std::uint32_t LYScriptedDrawCentre::room() const
{
    return m_client->room();
}

QStringList LYScriptedDrawCentre::ticketOrderNos() const
{
    QStringList out;
    for (const QString &t : m_tickets)
        out.append(ticketField(t, "order_no"));
    return out;
}

void LYScriptedDrawCentre::send(const QString &frame)
{
    // Offline, the frame is dropped without a sign to the caller.
    if (isOnline())
        m_socket->sendTextMessage(frame);
}

void LYScriptedDrawCentre::relay(const QString &inner)
{
    // A draw centre names the invitation's id; the service routes to the console.
    send(P::liveRepeater(QStringLiteral("1"), m_id, m_relayTo, inner));
}

void LYScriptedDrawCentre::onText(const QString &text)
{
    const QString act = P::actOf(text);
    if (act == QLatin1String("applyInteract")) {
        m_invitations.append(text);
        accept(text);
    } else if (act == QLatin1String("liveRepeater")) {
        const QString inner = P::innerFrameOf(text);
        // Other relayed frames are ignored. The outer frame and the inner one are kept in parallel
        // lists, so equal indexes belong together.
        if (P::actOf(inner) == QLatin1String("lotteryOrders")) {
            m_relayFrames.append(text);
            m_tickets.append(inner);
            emit ticketReceived(inner);
        }
    }
}

void LYScriptedDrawCentre::accept(const QString &invitation)
{
    // Set even when the invitation is then turned down, so later relays name the id of the latest
    // one.
    m_relayTo = P::field(invitation, QStringLiteral("id"));
    const std::uint32_t room = P::field(invitation, QStringLiteral("roomid")).toUInt();
    // toUInt() gives 0 for a missing or non-numeric room, so 0 means none. m_joining covers the
    // time between joinRoom and its callback, when a second invitation could otherwise start a
    // second join.
    if (room == 0 || m_client->room() != 0 || m_joining != 0)
        return;
    send(P::reportBusying(m_id));
    // Set before joinRoom: if a callback ran within that call, setting it afterwards would leave
    // it non-zero and block later invitations.
    m_joining = room;
    ilive::RoomOption o;
    o.roomId = room;
    o.controlRole = "LiveGuest";
    // Every bit but the lowest: 0xFFFFFFFFFFFFFFFE.
    o.authBits = ~0ULL & ~1ULL;
    o.memberStatus = &LYScriptedDrawCentre::onStatus;
    o.roomDisconnect = &LYScriptedDrawCentre::onDisconnect;
    o.ctx = this;
    m_client->joinRoom(
        o, [](void *ctx) { static_cast<LYScriptedDrawCentre *>(ctx)->joined(); },
        [](int, const char *, void *ctx) { static_cast<LYScriptedDrawCentre *>(ctx)->m_joining = 0; }, this);
}

void LYScriptedDrawCentre::joined()
{
    m_joining = 0;
    // front() needs a non-empty list; on a hub without cameras the member joins without opening
    // one.
    if (!m_hub->cameras().empty())
        m_client->openCamera(m_hub->cameras().front().id.c_str());
    LiveCustomMessage::sendGroupCustomMessage(m_client, kAnnounce, QString(), &noOk, &noErr, nullptr);
    relay(P::innerJoinRoomSuccess(m_sdkId, m_id));
}

void LYScriptedDrawCentre::leaveRoom()
{
    // Outside a room there is nothing to close, and neither the quit nor the free report is sent.
    if (m_client->room() == 0)
        return;
    m_client->closeCamera();
    m_client->quitRoom(&noOk, &noErr, nullptr);
    relay(P::innerQuitRoomSuccess(m_sdkId, m_id));
    send(P::reportFree(m_id));
}

void LYScriptedDrawCentre::sendResult(const QString &orderNo, const QString &prize)
{
    QString lotteryNo;
    // The loop runs to the end, so the latest ticket with this order number wins. An unknown
    // number still sends a result, with an empty lottery_no.
    for (const QString &t : qAsConst(m_tickets))
        if (ticketField(t, "order_no") == orderNo)
            lotteryNo = ticketField(t, "lottery_no");
    relay(P::innerLotteryResult({{QStringLiteral("opener_id"), m_id},
                                 {QStringLiteral("opener_name"), m_sdkId},
                                 {QStringLiteral("order_no"), orderNo},
                                 {QStringLiteral("lottery_no"), lotteryNo},
                                 {QStringLiteral("lottery_result"), prize}}));
}

// Static because the callback is a plain function; ctx is the object given to setMessageCallback.
void LYScriptedDrawCentre::onMessage(const ilive::Message &message, void *ctx)
{
    auto *self = static_cast<LYScriptedDrawCentre *>(ctx);
    LiveCustomMessage::parseMessage(message, [self](int action, const QString &param) {
        // Recorded before it is acted on, as "action|parameter": a quit without a parameter
        // becomes "2|".
        self->m_custom.append(QStringLiteral("%1|%2").arg(action).arg(param));
        if (action == kHostQuit)
            self->leaveRoom();
    });
}

} // namespace LYTest
