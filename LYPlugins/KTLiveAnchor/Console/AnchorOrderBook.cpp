/*
 * Keeps the queue of lottery tickets and who is working on them. A ticket enters m_pending through
 * addPurchase, moves to m_inProgress in handOut and leaves through retire; removeCoHost sends an
 * unfinished one back to the front. m_known and m_assigned must change along with the two lists,
 * or a ticket is queued twice or stays with a co-host that has gone. No other method calls
 * handOut, so the owner has to call it after tickets or co-hosts change.
 */
#include "AnchorOrderBook.h"

#include "LotteryWsProtocol.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

int number(const QJsonObject &o, const char *key)
{
    // A missing or non-text field reads 0.
    return o.value(QLatin1String(key)).toString().toInt();
}

} // namespace

AnchorOrderBook::Ticket AnchorOrderBook::readTicket(const QString &frame)
{
    Ticket t;
    t.frame = frame;
    const QJsonObject data = LYJsonText::readObject(frame).value(QLatin1String("data")).toObject();
    t.data = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Indented));
    const QJsonArray list = data.value(QLatin1String("order_list")).toArray();
    // Just the first order is read; without one, orderNo stays empty.
    if (!list.isEmpty())
        t.orderNo = list.first().toObject().value(QLatin1String("order_no")).toString();
    t.index = number(data, "index");
    t.maxIndex = number(data, "maxIndex");
    t.money = number(data, "lottery_money");
    t.name = data.value(QLatin1String("purchaser_nick_name")).toString();
    t.avatar = data.value(QLatin1String("purchaser_avatar")).toString();
    t.purchaserId = data.value(QLatin1String("channel_purchaser_id")).toString();
    return t;
}

int AnchorOrderBook::addPurchase(const QString &frame)
{
    const QString data = LotteryWsProtocol::dataOf(frame);
    const QStringList tickets = LotteryWsProtocol::tickets(data);
    int counter = 1;
    for (const QString &ticket : tickets) {
        const QString orderNo = LYResolveJson::instance()->getString(ticket, QStringLiteral("order_no"));
        if (m_known.contains(orderNo))
            continue;
        Ticket t = readTicket(LotteryWsProtocol::ticketOrderFrame(data, ticket, counter, tickets.size()));
        // The number is recorded before the move, which leaves t without reliable contents.
        m_known.insert(t.orderNo);
        m_pending.push_back(std::move(t));
        ++counter;
    }
    // counter starts at 1 and grows with each queued ticket: 3 queued leave it at 4, so the result
    // is 3.
    return counter - 1;
}

QList<AnchorOrderBook::HandOut> AnchorOrderBook::handOut()
{
    QList<HandOut> out;
    for (CoHostEntry &c : m_coHosts) {
        if (m_pending.empty())
            break;
        if (c.busy)
            continue;
        // With two free co-hosts and three tickets, two go out and one waits. The frame is copied
        // to the result before t is moved into m_inProgress.
        Ticket t = std::move(m_pending.front());
        m_pending.pop_front();
        c.busy = true;
        m_assigned.insert(c.sdkId, t.orderNo);
        out.append({t.frame, c.plnId});
        m_inProgress.append(std::move(t));
    }
    return out;
}

QString AnchorOrderBook::retire(const QString &openerSdkId, const QString &orderNo, bool *found)
{
    for (CoHostEntry &c : m_coHosts)
        if (c.sdkId == openerSdkId)
            c.busy = false;
    // Whoever held this ticket holds it no longer.
    for (auto it = m_assigned.begin(); it != m_assigned.end();) {
        if (it.value() == orderNo)
            it = m_assigned.erase(it);
        else
            ++it;
    }
    *found = false;
    QString data;
    for (int i = 0; i < m_inProgress.size(); ++i) {
        if (m_inProgress[i].orderNo == orderNo) {
            data = m_inProgress[i].data;
            m_inProgress.removeAt(i);
            *found = true;
            break;
        }
    }
    if (!*found) {
        auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Ticket &t) { return t.orderNo == orderNo; });
        if (it != m_pending.end()) {
            data = it->data;
            m_pending.erase(it);
            *found = true;
        }
    }
    // Once forgotten, the same number is accepted again if a later purchase brings it.
    if (*found)
        m_known.remove(orderNo);
    return data;
}

void AnchorOrderBook::addCoHost(const QString &sdkId, const QString &plnId)
{
    // Goes through removeCoHost so that the old entry's unfinished ticket returns to the queue,
    // instead of staying in progress while the new entry starts free.
    if (std::any_of(m_coHosts.begin(), m_coHosts.end(), [&](const CoHostEntry &c) { return c.sdkId == sdkId; }))
        removeCoHost(sdkId);
    m_coHosts.push_back({sdkId, plnId, false});
}

bool AnchorOrderBook::removeCoHost(const QString &sdkId)
{
    auto c = std::find_if(m_coHosts.begin(), m_coHosts.end(), [&](const CoHostEntry &e) { return e.sdkId == sdkId; });
    if (c != m_coHosts.end())
        m_coHosts.erase(c);
    auto held = m_assigned.find(sdkId);
    if (held == m_assigned.end())
        return false;
    const QString orderNo = held.value();
    m_assigned.erase(held);
    for (int i = 0; i < m_inProgress.size(); ++i) {
        if (m_inProgress[i].orderNo == orderNo) {
            // Its number stays in m_known, so the same purchase arriving again does not queue a
            // second copy.
            m_pending.push_front(m_inProgress.takeAt(i));
            return true;
        }
    }
    return false; // its result came already
}

// The pointers lead into m_inProgress and m_pending and hold only until either list changes.
std::vector<const AnchorOrderBook::Ticket *> AnchorOrderBook::heads() const
{
    std::vector<const Ticket *> out;
    bool start = true;
    // A ticket is a head when it comes first or follows one whose index equals maxIndex. In
    // progress 2/3, then waiting 3/3, 1/2, 2/2 gives the heads 2/3 and 1/2, with remaining() 2 for
    // each.
    auto visit = [&](const Ticket &t) {
        if (start)
            out.push_back(&t);
        start = t.index == t.maxIndex;
    };
    for (const Ticket &t : m_inProgress)
        visit(t);
    for (const Ticket &t : m_pending)
        visit(t);
    return out;
}

QStringList AnchorOrderBook::pendingFrames() const
{
    QStringList out;
    for (const Ticket &t : m_pending)
        out.append(t.frame);
    return out;
}

QStringList AnchorOrderBook::inProgressFrames() const
{
    QStringList out;
    for (const Ticket &t : m_inProgress)
        out.append(t.frame);
    return out;
}
