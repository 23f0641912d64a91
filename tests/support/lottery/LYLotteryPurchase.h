#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace LYTest {

// A purchase's "data" as the lottery service pushes it: tickets
// "<tag>-1" … "<tag>-count" with lottery numbers numberPrefix + "1" …,
// bought by "buyer <tag>" (or name) with the id "p-<tag>".
inline QString lotteryPurchase(const QString &tag, int count, int money = 1000, const QString &name = QString(),
                               const QString &numberPrefix = QStringLiteral("L"))
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{QStringLiteral("order_no"), QStringLiteral("%1-%2").arg(tag).arg(i)},
                                {QStringLiteral("lottery_no"), numberPrefix + QString::number(i)}});
    const QJsonObject data{{QStringLiteral("order_list"), list},
                           {QStringLiteral("type"), QStringLiteral("t-") + tag},
                           {QStringLiteral("lottery_money"), QString::number(money)},
                           {QStringLiteral("lottery_count"), QString::number(count)},
                           {QStringLiteral("purchaser_nick_name"), name.isEmpty() ? QStringLiteral("buyer ") + tag : name},
                           {QStringLiteral("purchaser_avatar"), QStringLiteral("http://img/") + tag},
                           {QStringLiteral("channel_purchaser_id"), QStringLiteral("p-") + tag},
                           {QStringLiteral("from"), QStringLiteral("wx")}};
    return QString::fromUtf8(QJsonDocument(data).toJson());
}

} // namespace LYTest
