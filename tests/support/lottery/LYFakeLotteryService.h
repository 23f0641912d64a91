#pragma once

#include "LYFakeWsServer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QWebSocket;

namespace LYTest {

// The lottery service on a loopback websocket: the console (role "0") and
// draw centres (role "1") report online, the console lists the staff and
// invites one, and the two relay messages through it.
//   "ping"            answered "pong" (unless setAnswerPings(false): silence)
//   LiveReportOnline  remembers the client's role, id and SDKId
//   reportFree/-Busying  the staff member's "status" "0" / "1"
//   getStaffList      answered with the draw centres online (or the scripted list)
//   applyInteract     forwarded to the draw centre whose id is "id"
//   liveRepeater      forwarded to the client whose id is "recv_id"; a draw
//                     centre names its own id there, and its frame goes to the
//                     console that invited it
//   a draw centre's connection ends: "wsDisconnect" with its SDKId to every console
// pushOrders() sends a "lotteryOrders" frame to every client.
class LYFakeLotteryService : public QObject
{
    Q_OBJECT

public:
    explicit LYFakeLotteryService(QObject *parent = nullptr);
    ~LYFakeLotteryService() override;

    bool listen() { return m_server.listen(); }
    // The base address for services.ini ("ws://127.0.0.1:<port>").
    QString base() const;
    quint16 port() const { return m_server.port(); }

    void setAnswerPings(bool answer) { m_answerPings = answer; }
    // Replaces the staff list answer's entries (objects' texts); an empty
    // optional list means "the draw centres online".
    void setStaffList(const QStringList &entries) { m_staff = entries; m_scriptedStaff = true; }
    void pushOrders(const QString &orderData);

    // Every frame received, with the sender's id ("" before it reported).
    QList<QPair<QString, QString>> received() const { return m_received; }
    // The frames of act received so far.
    QStringList framesOf(const QString &act) const;
    // The token each client connected with, in order of connection.
    QStringList tokens() const { return m_tokens; }
    int clients() const { return m_server.openClients(); }
    LYFakeWsServer &server() { return m_server; }

signals:
    void frameReceived(const QString &senderId, const QString &frame);

private:
    struct Client
    {
        QString role;
        QString id;
        QString sdkId;
        QString nickname;
        QString status = QStringLiteral("0");
    };
    void onText(QWebSocket *client, const QString &text);
    void onLeft(QWebSocket *client);
    QWebSocket *clientWithId(const QString &id) const;
    QString staffListFrame() const;

    LYFakeWsServer m_server;
    QHash<QWebSocket *, Client> m_clients;
    QHash<QString, QWebSocket *> m_invitedBy; // staff id -> inviting console
    QList<QPair<QString, QString>> m_received;
    QStringList m_tokens;
    QStringList m_staff;
    bool m_scriptedStaff = false;
    bool m_answerPings = true;
};

} // namespace LYTest
