/*
 * Builds and reads the JSON text frames exchanged with the lottery service. Most builders list
 * their fields and pass them to act(), which makes the data object and wraps it with frame();
 * lotteryQueue() and ticketOrderFrame() edit the data text themselves because they need an array
 * in it. Readers work the other way, with actOf() choosing the kind of frame and dataOf() or
 * field() reading its content. A frame for the other program is built first as an inner frame,
 * then carried in the "msg" of liveRepeater() and taken out again by innerFrameOf().
 */
#include "LotteryWsProtocol.h"

#include "LYResolveJson.h"
#include "RepeaterScramble.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace LotteryWsProtocol {

namespace {

const LYResolveJson &json()
{
    return *LYResolveJson::instance();
}

// QJsonObject sorts its keys, so the order of fields does not show in the text, and of two fields
// with the same key the last one wins.
QString object(const QList<QPair<QString, QString>> &fields)
{
    QJsonObject o;
    for (const auto &f : fields)
        o.insert(f.first, f.second);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

QString act(const QString &name, const QList<QPair<QString, QString>> &fields)
{
    return frame(name, object(fields));
}

} // namespace

bool isPong(const QString &text)
{
    // An exact match: a text with other case or added blanks is not a pong.
    return text == QLatin1String("pong");
}

QString frame(const QString &actName, const QString &dataJson)
{
    QString text;
    // Starts from an empty text and lets each setter add its member. dataJson goes in as an
    // object, not as a quoted string, which is what lets dataOf() read it back.
    json().setString(text, QStringLiteral("act"), actName);
    json().setObject(text, QStringLiteral("data"), dataJson);
    return text;
}

QString actOf(const QString &text)
{
    return json().getString(text, QStringLiteral("act"));
}

QString dataOf(const QString &text)
{
    return json().getObject(text, QStringLiteral("data"));
}

QString field(const QString &text, const QString &key)
{
    // Looks only inside "data"; a member beside "act" at the top level is not found. Without a
    // "data" object the lookup runs on an empty text.
    return json().getString(dataOf(text), key);
}

QString loggable(const QString &text)
{
    const QString name = actOf(text);
    // The length counts UTF-16 units of the QString, not the bytes sent.
    return QStringLiteral("act %1, length %2").arg(name.isEmpty() ? QStringLiteral("(none)") : name).arg(text.size());
}

QString liveReportOnline(const Identity &self)
{
    // This act carries the token, so log it through loggable() and not as it stands.
    return act(QStringLiteral("LiveReportOnline"), {{QStringLiteral("role"), self.role},
                                                     {QStringLiteral("id"), self.id},
                                                     {QStringLiteral("SDKId"), self.sdkId},
                                                     {QStringLiteral("nickname"), self.nickname},
                                                     {QStringLiteral("image"), self.image},
                                                     {QStringLiteral("token"), self.token}});
}

QString getStaffList(const QString &ownId)
{
    return act(QStringLiteral("getStaffList"), {{QStringLiteral("id"), ownId}});
}

QStringList staffEntries(const QString &text)
{
    // Here "data" is an array, so dataOf() and field() give nothing for this answer.
    return json().getArray(text, QStringLiteral("data"));
}

QString applyInteract(const QString &staffId, const QString &staffNickname, const QString &channelName,
                      const QString &roomId, const QString &anchorId, const QString &anchorName,
                      const QString &anchorImage)
{
    // "id" and "nickname" name the staff member asked for, whereas in getStaffList() or
    // reportBusying() "id" is the sender; the sender's own values go in the "anchor_" fields.
    return act(QStringLiteral("applyInteract"), {{QStringLiteral("id"), staffId},
                                                  {QStringLiteral("nickname"), staffNickname},
                                                  {QStringLiteral("channel_name"), channelName},
                                                  {QStringLiteral("roomid"), roomId},
                                                  {QStringLiteral("anchor_id"), anchorId},
                                                  {QStringLiteral("anchor_name"), anchorName},
                                                  {QStringLiteral("anchor_room"), QStringLiteral("xxx")},
                                                  {QStringLiteral("anchor_image"), anchorImage}});
}

QString reportBusying(const QString &ownId)
{
    return act(QStringLiteral("reportBusying"), {{QStringLiteral("id"), ownId}});
}

QString reportFree(const QString &ownId)
{
    return act(QStringLiteral("reportFree"), {{QStringLiteral("id"), ownId}});
}

QString liveRepeater(const QString &role, const QString &ownId, const QString &recvId, const QString &innerFrame)
{
    // role and ownId tell who sends, recvId who is to receive. The inner frame is a complete
    // {"act", "data"} text of its own, scrambled into one string, so its fields cannot be read
    // with field() on the outer frame.
    return act(QStringLiteral("liveRepeater"), {{QStringLiteral("role"), role},
                                                 {QStringLiteral("id"), ownId},
                                                 {QStringLiteral("recv_id"), recvId},
                                                 {QStringLiteral("msg"), scrambleRepeaterMsg(innerFrame)}});
}

QString innerFrameOf(const QString &liveRepeaterFrame)
{
    // Undoes the scrambling of liveRepeater(); read the result with actOf() and field() like any
    // other frame, and expect an empty act when it was unusable.
    return unscrambleRepeaterMsg(field(liveRepeaterFrame, QStringLiteral("msg")));
}

QString joinRoomSuccess(const QString &staffId, const QString &anchorId)
{
    return act(QStringLiteral("joinRoomSuccess"), {{QStringLiteral("staff_id"), staffId}, {QStringLiteral("anchor_id"), anchorId}});
}

QString quitRoomSuccess(const QString &staffId, const QString &anchorId)
{
    return act(QStringLiteral("quitRoomSuccess"), {{QStringLiteral("staff_id"), staffId}, {QStringLiteral("anchor_id"), anchorId}});
}

QString lotteryQueue(const QString &ownId, const QString &role, const QList<QueueEntry> &queue)
{
    QStringList entries;
    for (const QueueEntry &e : queue)
        entries.append(object({{QStringLiteral("id"), e.id},
                               {QStringLiteral("name"), e.name},
                               {QStringLiteral("avatar"), e.avatar},
                               {QStringLiteral("num"), e.num}}));
    // object() writes string values only, so the queue is added to the finished text as an array.
    // An empty queue passes an empty list.
    QString data = object({{QStringLiteral("id"), ownId}, {QStringLiteral("role"), role}});
    json().setArray(data, QStringLiteral("queue"), entries);
    return frame(QStringLiteral("lotteryqueue"), data);
}

QStringList tickets(const QString &orderData)
{
    // Expects the data text, as dataOf() returns it, not the whole frame.
    return json().getArray(orderData, QStringLiteral("order_list"));
}

QString ticketOrderFrame(const QString &orderData, const QString &ticket, int index, int maxIndex)
{
    // Works on a copy, so the same orderData can serve for every ticket of the purchase.
    QString data = orderData;
    json().setArray(data, QStringLiteral("order_list"), {ticket});
    // Numbers travel as JSON strings: index 2 of maxIndex 3 is written "2" and "3". Both are
    // written as given, with no range check.
    json().setString(data, QStringLiteral("index"), QString::number(index));
    json().setString(data, QStringLiteral("maxIndex"), QString::number(maxIndex));
    return frame(QStringLiteral("lotteryOrders"), data);
}

QString innerJoinRoomSuccess(const QString &sdkId, const QString &ownId)
{
    // Shares its act name with the outer joinRoomSuccess() but has other keys, so a reader must
    // know whether the frame came out of a "liveRepeater" before reading fields. The same holds
    // for the quit pair.
    return act(QStringLiteral("joinRoomSuccess"), {{QStringLiteral("SDKId"), sdkId}, {QStringLiteral("PLNId"), ownId}});
}

QString innerQuitRoomSuccess(const QString &sdkId, const QString &ownId)
{
    return act(QStringLiteral("quitRoomSuccess"), {{QStringLiteral("SDKId"), sdkId}, {QStringLiteral("PLNId"), ownId}});
}

QString innerLotteryResult(const QList<QPair<QString, QString>> &fields)
{
    return act(QStringLiteral("lotteryResult"), fields);
}

} // namespace LotteryWsProtocol
