/*
 * Answers chat polls from a numbered item list, where the client's place in the chat travels in
 * the breakpoint it sends back. Tests push items and set limits, failures or a flood; a poll then
 * reaches answer(), which records it and tries the failures first, the flood next and the pushed
 * items last. The HTTP server's thread runs answer() while tests use the setters, so both sides
 * take m_mutex. The static builders touch no shared state and can be used without a running
 * server.
 */
#include "LYFakeChushouChat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace LYTest {

namespace {

// Builds what the item kinds have in common. The id is missing here because push() and the flood
// number the items. An undefined type leaves its key out, whereas a null one is written as null.
QJsonObject platformItem(const QJsonValue &type, const QString &nickname, const QString &avatar)
{
    QJsonObject user{{"nickname", nickname}, {"uid", 10086}, {"gender", 1}};
    if (!avatar.isEmpty())
        user.insert("avatar", avatar);
    // Keys the records do not use, as the platform sends them.
    QJsonObject o{{"user", user},       {"roomId", 12345},   {"recOnly", false},
                  {"isManager", false}, {"medalList", QJsonArray()}, {"createdTime", 1500000000000.0}};
    if (!type.isUndefined())
        o.insert("type", type);
    return o;
}

LYHttpAnswer failure(LYFakeChushouChat::Failure how)
{
    switch (how) {
    case LYFakeChushouChat::Failure::Close:
        return LYHttpAnswer::close();
    case LYFakeChushouChat::Failure::ServerError:
        return LYHttpAnswer::make(500, "<html><body>busy</body></html>", "text/html");
    case LYFakeChushouChat::Failure::NotJson:
        return LYHttpAnswer::make(200, "<html><body>maintenance</body></html>", "text/html");
    case LYFakeChushouChat::Failure::NoBreakpoint:
        // The null breakpoint makes reply() leave the key out; status, code and items look like
        // those of a normal answer.
        return LYHttpAnswer::make(
            200, LYFakeChushouChat::reply(QString(), {LYFakeChushouChat::chatItem(QStringLiteral("x"), LYFakeChushouChat::noCursorContent())}),
            "application/json");
    case LYFakeChushouChat::Failure::Empty:
        break;
    }
    return LYHttpAnswer::make(200, QByteArray(), "application/json");
}

} // namespace

LYFakeChushouChat::LYFakeChushouChat()
{
    m_server.setHandler([this](const LYHttpRequest &request) { return answer(request); });
}

int LYFakeChushouChat::push(const QJsonObject &item)
{
    return push(QList<QJsonObject>{item});
}

int LYFakeChushouChat::push(const QList<QJsonObject> &items)
{
    QMutexLocker lock(&m_mutex);
    // Works on a copy, so the caller's object gets no id. The id is taken before the append and is
    // therefore the index plus one: the item at index 0 gets id 1. An empty list changes nothing
    // and returns the present count.
    for (QJsonObject item : items) {
        item.insert("id", m_items.size() + 1);
        m_items.append(item);
    }
    return m_items.size();
}

int LYFakeChushouChat::itemCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.size();
}

void LYFakeChushouChat::setBreakpointPrefix(const QString &prefix)
{
    QMutexLocker lock(&m_mutex);
    m_prefix = prefix;
}

QString LYFakeChushouChat::breakpointOf(int n) const
{
    QMutexLocker lock(&m_mutex);
    return m_prefix + QString::number(n);
}

void LYFakeChushouChat::setMaxItemsPerPoll(int n)
{
    QMutexLocker lock(&m_mutex);
    // At least 1: with 0 a poll would get its own breakpoint back and the client could not move
    // on.
    m_maxPerPoll = qMax(1, n);
}

void LYFakeChushouChat::setRecentItems(int n)
{
    QMutexLocker lock(&m_mutex);
    // 0 is allowed: a poll without a known breakpoint then gets no items, just the breakpoint of
    // the end.
    m_recent = qMax(0, n);
}

void LYFakeChushouChat::failNext(int count, Failure how)
{
    QMutexLocker lock(&m_mutex);
    m_failNext = count;
    m_failNextHow = how;
}

void LYFakeChushouChat::failEvery(int period, const QList<Failure> &ways)
{
    QMutexLocker lock(&m_mutex);
    // An empty list switches the periodic failures off, because answer() divides by the number of
    // ways.
    m_failEvery = ways.isEmpty() ? 0 : period;
    m_failEveryWays = ways;
}

void LYFakeChushouChat::setAnswerDelay(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_delayMs = ms;
}

void LYFakeChushouChat::startFlood(const QString &roomId, std::function<QJsonObject(int i)> item)
{
    QMutexLocker lock(&m_mutex);
    m_floodRoom = roomId;
    m_flood = std::move(item);
    // Ties item numbers to the generator's index: with 5 items pushed, the breakpoint bp-5 leads
    // to item(0), which is sent with id 6.
    m_floodFrom = m_items.size();
}

void LYFakeChushouChat::stopFlood()
{
    QMutexLocker lock(&m_mutex);
    m_flood = nullptr;
}

int LYFakeChushouChat::pollCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_polls;
}

QStringList LYFakeChushouChat::breakpointsAsked() const
{
    QMutexLocker lock(&m_mutex);
    return m_breakpoints;
}

QStringList LYFakeChushouChat::roomIdsAsked() const
{
    QMutexLocker lock(&m_mutex);
    return m_roomIds;
}

QStringList LYFakeChushouChat::stampsAsked() const
{
    QMutexLocker lock(&m_mutex);
    return m_stamps;
}

QJsonObject LYFakeChushouChat::chatItem(const QString &nickname, const QString &content, const QString &avatar)
{
    QJsonObject o = platformItem(1, nickname, avatar);
    o.insert("content", content);
    return o;
}

QJsonObject LYFakeChushouChat::specialItem(const QString &nickname, const QString &content, const QString &avatar)
{
    QJsonObject o = platformItem(4, nickname, avatar);
    o.insert("content", content);
    return o;
}

QJsonObject LYFakeChushouChat::giftItem(const QString &nickname, const QString &giftName, const QJsonValue &giftId,
                                        const QJsonValue &point, const QString &icon, const QString &avatar)
{
    // Id and point are tested for undefined, not for zero or null, so those values are still
    // written.
    QJsonObject gift{{"name", giftName}};
    if (!giftId.isUndefined())
        gift.insert("id", giftId);
    if (!point.isUndefined())
        gift.insert("point", point);
    if (!icon.isEmpty())
        gift.insert("icon", icon);
    QJsonObject o = platformItem(3, nickname, avatar);
    o.insert("content", QStringLiteral("送出了") + giftName);
    o.insert("metaInfo", QJsonObject{{"gift", gift}});
    return o;
}

QJsonObject LYFakeChushouChat::item(const QJsonValue &type, const QString &nickname, const QString &content)
{
    QJsonObject o = platformItem(type, nickname, QString());
    o.insert("content", content);
    return o;
}

QByteArray LYFakeChushouChat::reply(const QString &breakpoint, const QList<QJsonObject> &items)
{
    QJsonArray array;
    for (const QJsonObject &item : items)
        array.append(item);
    QJsonObject data{{"items", array}};
    if (!breakpoint.isEmpty())
        data.insert("breakpoint", breakpoint);
    return QJsonDocument(QJsonObject{{"code", 0}, {"message", ""}, {"data", data}}).toJson(QJsonDocument::Compact);
}

LYHttpAnswer LYFakeChushouChat::answer(const LYHttpRequest &request)
{
    // Other paths return before the lock and the counter, so they leave no trace in pollCount() or
    // the recorded lists.
    if (request.path != QLatin1String("/chat/get.htm"))
        return LYHttpAnswer::make(404, "not found");
    const QUrlQuery query = request.queryItems();
    QMutexLocker lock(&m_mutex);
    // Recorded before a failure is chosen, so failed polls count too. The three lists grow
    // together: the same index in each belongs to the same poll.
    ++m_polls;
    const QString breakpoint = query.queryItemValue(QStringLiteral("breakpoint"), QUrl::FullyDecoded);
    m_breakpoints << breakpoint;
    m_roomIds << query.queryItemValue(QStringLiteral("roomId"), QUrl::FullyDecoded);
    m_stamps << query.queryItemValue(QStringLiteral("_"), QUrl::FullyDecoded);
    // Goes before the periodic failures. Polls used up here still advance m_polls and so count
    // towards the period.
    if (m_failNext > 0) {
        --m_failNext;
        return failure(m_failNextHow);
    }
    // The first test keeps a period of 0 away from the remainder. From a fresh start, period 3
    // with two ways fails poll 3 in the first way, poll 6 in the second and poll 9 in the first
    // again.
    if (m_failEvery > 0 && m_polls % m_failEvery == 0)
        return failure(m_failEveryWays.at(m_failed++ % m_failEveryWays.size()));

    const bool flooded = m_flood && query.queryItemValue(QStringLiteral("roomId"), QUrl::FullyDecoded) == m_floodRoom;
    const int total = m_items.size();
    if (flooded && breakpoint.startsWith(m_prefix) && !breakpoint.isEmpty()) {
        bool ok = false;
        const int n = breakpoint.mid(m_prefix.size()).toInt(&ok);
        // A client that is still behind gets the pushed items first and enters the flood once its
        // breakpoint reaches total. Flood items are not stored: the place comes from the
        // breakpoint alone, and itemCount() stays as it was.
        if (ok && n >= total) {
            QList<QJsonObject> items;
            for (int i = n; i < n + m_maxPerPoll; ++i) {
                // Called with m_mutex held, so the generator must not call methods of this object
                // that lock it.
                QJsonObject item = m_flood(i - m_floodFrom);
                item.insert("id", i + 1);
                items.append(item);
            }
            return LYHttpAnswer::make(200, reply(m_prefix + QString::number(n + m_maxPerPoll), items),
                                      "application/json; charset=utf-8");
        }
    }
    // The start for a new viewer: with 7 items and m_recent 2 it is index 5, which gives items 6
    // and 7. With fewer items than m_recent it stays at 0.
    int from = qMax(0, total - m_recent);
    if (breakpoint.startsWith(m_prefix) && !breakpoint.isEmpty()) {
        bool ok = false;
        const int n = breakpoint.mid(m_prefix.size()).toInt(&ok);
        // n equal to total is valid and gives an empty list with the same breakpoint. A number out
        // of range is treated like an unknown breakpoint and keeps the start above.
        if (ok && n >= 0 && n <= total)
            from = n;
    }
    // As ids are index plus one, to is also the id of the last item sent: from 2 with at most 3 of
    // 10 items sends ids 3 to 5 and the breakpoint bp-5.
    const int to = qMin(total, from + m_maxPerPoll);
    const QList<QJsonObject> items = m_items.mid(from, to - from);
    LYHttpAnswer ok =
        LYHttpAnswer::make(200, reply(m_prefix + QString::number(to), items), "application/json; charset=utf-8");
    if (m_delayMs > 0) {
        // Just over half, so the body goes out in two pieces: 101 bytes become 51 and 50.
        ok.pieceSize = ok.body.size() / 2 + 1;
        ok.pieceDelayMs = m_delayMs;
    }
    return ok;
}

} // namespace LYTest
