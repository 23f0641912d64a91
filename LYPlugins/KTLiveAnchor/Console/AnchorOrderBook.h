#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// A draw centre that joined the anchor's room.
struct CoHostEntry
{
    QString sdkId; // its room-service user
    QString plnId; // its id at the lottery service, the address of relays to it
    bool busy = false;
};

// The console's tickets and co-hosts: every purchase split into one frame per
// ticket, waiting ones head first, handed-out ones oldest first, and which
// co-host holds which. No I/O: the window sends what this hands back.
//
// A ticket is known by its "order_no": one that is already waiting or handed
// out is not queued again (a purchase can come twice, from the unfinished-
// orders reply and from the service). The fields the order list shows are
// read once, when the ticket is queued.
class AnchorOrderBook
{
public:
    struct Ticket
    {
        QString frame;   // the per-ticket "lotteryOrders" frame as sent to a co-host
        QString data;    // its "data" object's text
        QString orderNo;
        int index = 0;
        int maxIndex = 0;
        int money = 0;
        QString name;
        QString avatar;
        QString purchaserId;
    };
    struct HandOut
    {
        QString frame;
        QString plnId;
    };

    // Queues the tickets of one "lotteryOrders" frame; the number queued.
    int addPurchase(const QString &frame);
    // Each free co-host, in joining order, takes the head ticket.
    QList<HandOut> handOut();

    // A result: frees every co-host named sdkId and retires the ticket of
    // orderNo wherever it is (handed out, or back in the queue after its
    // co-host went). Gives the ticket's "data" text; empty when no ticket
    // matched.
    QString retire(const QString &openerSdkId, const QString &orderNo, bool *found);

    // A co-host joined; one already listed under sdkId is dropped first.
    void addCoHost(const QString &sdkId, const QString &plnId);
    // Drops the co-host; a ticket it held unfinished goes back to the head of
    // the queue. True when a ticket went back.
    bool removeCoHost(const QString &sdkId);

    // One ticket per purchase: its oldest unfinished one, handed-out first.
    std::vector<const Ticket *> heads() const;
    // Unfinished tickets of the purchase that head starts.
    static int remaining(const Ticket &head) { return head.maxIndex - head.index + 1; }

    const std::vector<CoHostEntry> &coHosts() const { return m_coHosts; }
    int waiting() const { return static_cast<int>(m_pending.size()); }
    int inProgress() const { return m_inProgress.size(); }
    QStringList pendingFrames() const;
    QStringList inProgressFrames() const;
    // co-host sdkId -> "order_no" it holds.
    QMap<QString, QString> assigned() const { return m_assigned; }

    static Ticket readTicket(const QString &frame);

private:
    std::deque<Ticket> m_pending;
    QList<Ticket> m_inProgress;
    QMap<QString, QString> m_assigned;
    QSet<QString> m_known; // "order_no" of every waiting or handed-out ticket
    std::vector<CoHostEntry> m_coHosts;
};
