#pragma once

#include "ILiveSdk.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

class ILiveFakeHub;
class ILiveFakeClient;
class QWebSocket;

namespace LYTest {

// A draw centre as the console meets it, scripted by a test: a client of the
// lottery service (role "1") and a member of the room hub.
//   online:       reports online and free
//   applyInteract with a room: reports busy, joins that room as a guest with
//                 its camera open, announces itself with custom message 1 and
//                 relays "joinRoomSuccess" to the console that invited it
//   relayed "lotteryOrders": kept as a ticket; the test answers with sendResult()
//   custom message 2 from the host, or leaveRoom(): leaves the room, relays
//                 "quitRoomSuccess" and reports free
//   dropConnection(): the service connection ends without a word
// Lives on the test's thread; everything happens from its event loop.
class LYScriptedDrawCentre : public QObject
{
    Q_OBJECT

public:
    // id: the staff member's own id; sdkId: its room-service account.
    LYScriptedDrawCentre(ILiveFakeHub *hub, const QString &id, const QString &sdkId, QObject *parent = nullptr);
    ~LYScriptedDrawCentre() override;

    QString id() const { return m_id; }
    QString sdkId() const { return m_sdkId; }

    // Opens the service connection and reports online and free; false when
    // it did not open within timeoutMs.
    bool goOnline(const QString &serviceBase, int timeoutMs = 30000);
    void dropConnection();
    bool isOnline() const;

    // Relays the result of a ticket (its "order_no") with the prize in cents.
    void sendResult(const QString &orderNo, const QString &prize);
    // Leaves the room as its leave button does.
    void leaveRoom();

    std::uint32_t room() const;
    // The inner "lotteryOrders" frames handed to it, in order.
    QStringList tickets() const { return m_tickets; }
    // The "order_no" of each ticket handed to it, in order.
    QStringList ticketOrderNos() const;
    // The outer "liveRepeater" frames that carried them, as received.
    QStringList relayFrames() const { return m_relayFrames; }
    QStringList invitations() const { return m_invitations; }
    // Room custom messages received: "<action>|<param>".
    QStringList customMessages() const { return m_custom; }

signals:
    void ticketReceived(const QString &innerFrame);

private:
    void onText(const QString &text);
    void accept(const QString &invitation);
    void joined();
    void relay(const QString &inner);
    void send(const QString &frame);
    static void onMessage(const ilive::Message &message, void *ctx);
    static void onStatus(int, const std::vector<std::string> &, void *) {}
    static void onDisconnect(int, const char *, void *) {}

    QString m_id;
    QString m_sdkId;
    ILiveFakeHub *m_hub;
    ILiveFakeClient *m_client;
    QWebSocket *m_socket = nullptr;
    QString m_relayTo;        // the id of the last invitation
    std::uint32_t m_joining = 0;
    QStringList m_tickets;
    QStringList m_relayFrames;
    QStringList m_invitations;
    QStringList m_custom;
};

} // namespace LYTest
