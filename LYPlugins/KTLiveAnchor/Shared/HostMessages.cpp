/*
 * Builds the JSON texts that tell the main program about orders, awards and draw-centre displays.
 * The order and award builders pick fields out of incoming JSON with value(), rename some of them
 * and wrap them in an "event" envelope. The two draw-centre builders go through openLottery(),
 * which adds an "app" and "method" envelope instead. Both kinds end in text(), and nothing is kept
 * between calls.
 */
#include "HostMessages.h"

#include "LYResolveJson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace HostMessages {

namespace {

// Indented output adds line breaks and spaces, and these count towards the byte limit of the block
// the text is written to. QJsonObject keeps its keys sorted, so "data" comes out before "event"
// whatever the order in the initializer.
QString text(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

QString value(const QString &json, const char *key)
{
    return LYResolveJson::instance()->getString(json, QString::fromLatin1(key));
}

QString openLottery(const QString &method, const QJsonObject &data)
{
    return text({{QStringLiteral("app"), QStringLiteral("OpenLottery")},
                 {QStringLiteral("method"), method},
                 {QStringLiteral("data"), data}});
}

} // namespace

QString lotteryOrder(const QString &orderData)
{
    // The left names are what the main program reads, the right ones what the order carries:
    // lottery_money becomes amount, for example.
    const QJsonObject data{{QStringLiteral("type"), value(orderData, "type")},
                           {QStringLiteral("amount"), value(orderData, "lottery_money")},
                           {QStringLiteral("count"), value(orderData, "lottery_count")},
                           {QStringLiteral("name"), value(orderData, "purchaser_nick_name")},
                           {QStringLiteral("avatar"), value(orderData, "purchaser_avatar")},
                           {QStringLiteral("from"), value(orderData, "from")}};
    return text({{QStringLiteral("event"), QStringLiteral("lotteryOrder")}, {QStringLiteral("data"), data}});
}

QString lotteryAward(const QString &resultData, const QString &storedOrderData)
{
    // Only the prize is taken from the result; the buyer's details come from the order stored
    // earlier.
    const QJsonObject data{{QStringLiteral("type"), value(storedOrderData, "type")},
                           {QStringLiteral("prize"), value(resultData, "lottery_result")},
                           {QStringLiteral("name"), value(storedOrderData, "purchaser_nick_name")},
                           {QStringLiteral("avatar"), value(storedOrderData, "purchaser_avatar")},
                           {QStringLiteral("from"), value(storedOrderData, "from")}};
    return text({{QStringLiteral("event"), QStringLiteral("lotteryAward")}, {QStringLiteral("data"), data}});
}

QString showPurchaserInfo(const QString &name, const QString &opened, const QString &count)
{
    return openLottery(QStringLiteral("showPurchaserInfo"), {{QStringLiteral("name"), name},
                                                              {QStringLiteral("opened"), opened},
                                                              {QStringLiteral("count"), count}});
}

QString showLuckyInfo(int luckyMoney)
{
    // The number is turned into text to keep every value a string: 50 is sent as "50".
    return openLottery(QStringLiteral("showLuckyInfo"), {{QStringLiteral("lucky_money"), QString::number(luckyMoney)}});
}

} // namespace HostMessages
