#pragma once

#include <QString>
#include <QStringList>

// The lottery service's frames: one JSON object {"act", "data"} per text
// message (written indented, keys in ascending order, every field a JSON
// string), besides the plain keep-alive texts "ping" and "pong". Builders
// and readers only; no socket, no state.
namespace LotteryWsProtocol {

// Who a program is in the frames: role "0" the console, "1" a draw centre.
struct Identity
{
    QString role;
    QString id;
    QString sdkId;
    QString nickname;
    QString image;
    QString token;
};

// One entry of a "lotteryqueue" act.
struct QueueEntry
{
    QString id;
    QString name;
    QString avatar;
    QString num;
};

inline QString ping() { return QStringLiteral("ping"); }
bool isPong(const QString &text);

// {"act": act, "data": data} with data an object's JSON text.
QString frame(const QString &act, const QString &dataJson);
// The act; empty for a text that is no JSON object or has no string "act".
QString actOf(const QString &frame);
// "data" as an object's text; empty when it is no object.
QString dataOf(const QString &frame);
// A string field of "data".
QString field(const QString &frame, const QString &key);
// For the log: the act and the length, never the fields (a token rides in some).
QString loggable(const QString &frame);

// Outer acts.
QString liveReportOnline(const Identity &self);
QString getStaffList(const QString &ownId);
// The staff list answer: each entry's object text, in order.
QStringList staffEntries(const QString &frame);
QString applyInteract(const QString &staffId, const QString &staffNickname, const QString &channelName,
                      const QString &roomId, const QString &anchorId, const QString &anchorName,
                      const QString &anchorImage);
QString reportBusying(const QString &ownId);
QString reportFree(const QString &ownId);
// The inner frame travels scrambled in "msg".
QString liveRepeater(const QString &role, const QString &ownId, const QString &recvId, const QString &innerFrame);
// The inner frame of a "liveRepeater"; empty-act text when "msg" is unusable.
QString innerFrameOf(const QString &liveRepeaterFrame);
QString joinRoomSuccess(const QString &staffId, const QString &anchorId);
QString quitRoomSuccess(const QString &staffId, const QString &anchorId);
QString lotteryQueue(const QString &ownId, const QString &role, const QList<QueueEntry> &queue);

// The tickets of a "lotteryOrders" data ("order_list"), each an object's text.
QStringList tickets(const QString &orderData);
// The per-ticket copy the console hands a draw centre: the purchase's data
// with "order_list" reduced to ticket and "index", "maxIndex" added; as an
// inner "lotteryOrders" frame.
QString ticketOrderFrame(const QString &orderData, const QString &ticket, int index, int maxIndex);

// Inner frames from a draw centre.
QString innerJoinRoomSuccess(const QString &sdkId, const QString &ownId);
QString innerQuitRoomSuccess(const QString &sdkId, const QString &ownId);
// fields: "opener_id", "opener_name", "order_no", "lottery_no", "lottery_result"
// and, after a posted result, the others of the act; written as they come.
QString innerLotteryResult(const QList<QPair<QString, QString>> &fields);

} // namespace LotteryWsProtocol
