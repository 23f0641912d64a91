#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

// The uniform records every platform hands to the host: chat records
// (chat message, gift, VIP entry), their kinds, the status lines, and the
// room figures. All are JSON texts written through LYResolveJson, so keys
// come out sorted and indented whatever order a writer uses.

// The integer that travels with every message.
enum DanMuKind : int {
    DanMuText = 1,     // plain text line (an entry notice, ...)
    DanMuAnchor = 2,   // chat record written by the room's anchor
    DanMuBarrage = 4,  // chat record
    DanMuManager = 5,  // chat record written by a room manager
    DanMuStatus = 7,   // one of the status lines below
    DanMuGift = 9,     // gift record
    DanMuJoin = 10,    // VIP or noble entry record
    DanMuSpecial = 11, // chat-shaped record with an empty "type"
};

// Status lines of the chat receivers, the same in every plug-in.
namespace LYDanMuStatusText {
inline QString prepareDanMu() { return QStringLiteral("[Deveruv]准备连接弹幕~"); }
inline QString prepareServer() { return QStringLiteral("[Deveruv]准备连接服务器~"); }
inline QString connected() { return QStringLiteral("[Deveruv]房间连接成功!准备开始同步弹幕~"); }
inline QString connectFailed() { return QStringLiteral("[Deveruv]房间连接失败!"); }
inline QString loggedIn() { return QStringLiteral("[Deveruv]房间登录成功!"); }
inline QString prepareLeave() { return QStringLiteral("[Deveruv]准备退出服务器~"); }
inline QString left() { return QStringLiteral("[Deveruv]退出服务器成功~"); }
} // namespace LYDanMuStatusText

// The "data" of a chat record. Writers fill what their platform gives;
// every key except nobleSymbol is always written (empty when unknown).
struct LYDanMuData
{
    QString noble = QStringLiteral("0");
    QString type;
    QString bid;
    QString platform;
    QString id;
    QString name;
    QString message;
    QString level;
    QString avatar;
    QString time;
    QString giftType;
    QString giftName;
    QString giftId;
    QString giftCount;
    QString giftIcon;
    QString giftPrice;
    QString giftCombo;
    // Only entries carry it.
    bool hasNobleSymbol = false;
    QString nobleSymbol;
};

namespace LYDanMuRecord {

// Event names.
inline QString barrage() { return QStringLiteral("Barrage"); }
inline QString giftBarrage() { return QStringLiteral("GiftBarrage"); }
inline QString joinBarrage() { return QStringLiteral("JoinBarrage"); }

// {"event": event, "data": {...}}
QString write(const QString &event, const LYDanMuData &data);

// The data of a record of that type from that platform, its time now; the
// writer fills in the rest.
LYDanMuData newData(const QString &type, const QString &platform);

// Whole seconds from 1970-01-01 08:00:00 local time to now, in decimal
// (the Unix time on a machine set to UTC+8).
QString timeNow();

// While one lives, timeNow() on its thread gives that second (Unix time)
// instead: a message written again later keeps the time it came.
class ClockPin
{
public:
    explicit ClockPin(qint64 unixSecond);
    ~ClockPin();
    ClockPin(const ClockPin &) = delete;
    ClockPin &operator=(const ClockPin &) = delete;

private:
    qint64 m_before;
};

// {"attention", "online", "weight", "isLive"}
QString writeRoomInfo(const QString &attention, const QString &online, const QString &weight,
                      const QString &isLive);

} // namespace LYDanMuRecord
