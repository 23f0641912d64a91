#pragma once

#include <QString>

// The JSON texts the lottery programs write into the main program's block
// (HostShareMemChannel). Every value is a string.
namespace HostMessages {

// Console: {"event": "lotteryOrder", "data": {type, amount, count, name, avatar, from}}
// from the data of a "lotteryOrders" act.
QString lotteryOrder(const QString &orderData);
// Console: {"event": "lotteryAward", "data": {type, prize, name, avatar, from}}: the
// prize from the relayed result, the rest from the stored order (empty when
// none matched).
QString lotteryAward(const QString &resultData, const QString &storedOrderData);

// Draw centre: {"app": "OpenLottery", "method": ..., "data": {...}}.
QString showPurchaserInfo(const QString &name, const QString &opened, const QString &count);
QString showLuckyInfo(int luckyMoney);

} // namespace HostMessages
