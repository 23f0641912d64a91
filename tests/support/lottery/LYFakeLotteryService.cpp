/*
 * Relays websocket frames between consoles and draw centres, keeping one Client record per socket.
 * A connection creates the record, LiveReportOnline fills in its role and ids, and later frames
 * are routed by looking those ids up. Invitations are remembered by staff id, so that a draw
 * centre's replies find their way back to the console that invited it. When a socket leaves, its
 * record goes, and consoles are told if it was a draw centre.
 */
#include "LYFakeLotteryService.h"

#include "LotteryWsProtocol.h"
#include "LYResolveJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

namespace LYTest {

namespace P = LotteryWsProtocol;

LYFakeLotteryService::LYFakeLotteryService(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &LYFakeWsServer::clientTextReceived, this, &LYFakeLotteryService::onText);
    connect(&m_server, &LYFakeWsServer::clientLeft, this, &LYFakeLotteryService::onLeft);
    connect(&m_server, &LYFakeWsServer::clientConnected, this, [this] {
        // The newest client carries its token in the request's query.
        const auto sockets = m_server.findChildren<QWebSocket *>();
        // The signal's socket is not used here; the new one is recognised by having no record yet.
        // Its record starts with an empty role and id, so it is neither listed nor found by id
        // until it reports.
        for (QWebSocket *s : sockets) {
            if (!m_clients.contains(s)) {
                m_clients.insert(s, Client());
                m_tokens.append(QUrlQuery(s->requestUrl()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
            }
        }
    });
}

LYFakeLotteryService::~LYFakeLotteryService()
{
    // The server closes its clients as it goes, after this object's members.
    m_server.disconnect(this);
}

QString LYFakeLotteryService::base() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.port());
}

void LYFakeLotteryService::pushOrders(const QString &orderData)
{
    m_server.sendText(P::frame(QStringLiteral("lotteryOrders"), orderData));
}

QStringList LYFakeLotteryService::framesOf(const QString &act) const
{
    QStringList frames;
    for (const auto &r : m_received)
        if (P::actOf(r.second) == act)
            frames.append(r.second);
    return frames;
}

QWebSocket *LYFakeLotteryService::clientWithId(const QString &id) const
{
    // An empty id finds nobody; otherwise it would match a client that has not reported yet.
    for (auto it = m_clients.constBegin(); it != m_clients.constEnd(); ++it)
        if (!id.isEmpty() && it.value().id == id)
            return it.key();
    return nullptr;
}

QString LYFakeLotteryService::staffListFrame() const
{
    QJsonArray list;
    // A scripted entry that does not parse as a JSON object is listed as {}. The built list
    // follows the hash, so its order is not the order of connection.
    if (m_scriptedStaff) {
        for (const QString &e : m_staff)
            list.append(QJsonDocument::fromJson(e.toUtf8()).object());
    } else {
        for (const Client &c : m_clients)
            if (c.role == QLatin1String("1"))
                list.append(QJsonObject{{QStringLiteral("id"), c.id},
                                        {QStringLiteral("nickname"), c.nickname},
                                        {QStringLiteral("status"), c.status}});
    }
    const QJsonObject frame{{QStringLiteral("act"), QStringLiteral("getStaffList")}, {QStringLiteral("data"), list}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Indented));
}

void LYFakeLotteryService::onText(QWebSocket *socket, const QString &text)
{
    // A reference into the table, so the fields set below change the stored record.
    Client &client = m_clients[socket];
    // Logged before the frame is handled: a client's first LiveReportOnline is therefore recorded
    // under the sender "", and its later frames under the new id.
    m_received.append({client.id, text});
    emit frameReceived(client.id, text);
    if (text == QLatin1String("ping")) {
        if (m_answerPings)
            socket->sendTextMessage(QStringLiteral("pong"));
        return;
    }
    const QString act = P::actOf(text);
    auto field = [&](const char *key) { return P::field(text, QString::fromLatin1(key)); };
    if (act == QLatin1String("LiveReportOnline")) {
        client.role = field("role");
        client.id = field("id");
        client.sdkId = field("SDKId");
        client.nickname = field("nickname");
    } else if (act == QLatin1String("reportFree")) {
        client.status = QStringLiteral("0");
    } else if (act == QLatin1String("reportBusying")) {
        client.status = QStringLiteral("1");
    } else if (act == QLatin1String("getStaffList")) {
        socket->sendTextMessage(staffListFrame());
    } else if (act == QLatin1String("applyInteract")) {
        // Remembered even when that draw centre is not online; a later invitation for the same id
        // replaces the inviter.
        m_invitedBy.insert(field("id"), socket);
        if (QWebSocket *staff = clientWithId(field("id")))
            staff->sendTextMessage(text);
    } else if (act == QLatin1String("liveRepeater")) {
        QWebSocket *target = clientWithId(field("recv_id"));
        // If draw centre "d1" sends recv_id "d1", the lookup finds its own socket, so the frame
        // goes to whoever invited "d1". The same recv_id from a console finds the draw centre and
        // goes straight there.
        if (target == socket)
            target = m_invitedBy.value(client.id);
        // m_invitedBy keeps its entry after a console leaves, so the pointer is used only while
        // the socket still has a record.
        if (target && m_clients.contains(target))
            target->sendTextMessage(text);
    }
}

void LYFakeLotteryService::onLeft(QWebSocket *socket)
{
    // Taken out first, so the loop below cannot send to the socket that is leaving. A socket
    // without a record gives an empty role and ends here.
    const Client gone = m_clients.take(socket);
    if (gone.role != QLatin1String("1"))
        return;
    QJsonObject data{{QStringLiteral("SDKId"), gone.sdkId}};
    const QString frame = P::frame(QStringLiteral("wsDisconnect"),
                                   QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Indented)));
    for (auto it = m_clients.constBegin(); it != m_clients.constEnd(); ++it)
        if (it.value().role == QLatin1String("0"))
            it.key()->sendTextMessage(frame);
}

} // namespace LYTest
