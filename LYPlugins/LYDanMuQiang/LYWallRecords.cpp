/*
 * Copies the texts under a chat record's "data" object into gift and entry records, and writes a
 * gift as a ledger row. A record without "data" gives empty texts and zero numbers, not an error.
 */
#include "LYWallRecords.h"

#include "LYDataBase.h"
#include "LYJsonText.h"

#include <QJsonObject>

#include <cmath>

namespace {

QJsonObject dataOf(const QString &record)
{
    return LYJsonText::readObject(record).value(QLatin1String("data")).toObject();
}

QString text(const QJsonObject &data, const char *key)
{
    // Only JSON strings count: a missing key or a bare number reads as empty text.
    return data.value(QLatin1String(key)).toString();
}

} // namespace

GiftInfo LYWallRecords::gift(const QString &record)
{
    const QJsonObject data = dataOf(record);
    GiftInfo g;
    g.userName = text(data, "name");
    g.giftName = text(data, "giftName");
    g.giftIcon = text(data, "giftIcon");
    bool ok = false;
    const double price = text(data, "giftPrice").toDouble(&ok);
    // "inf" and "nan" parse too; neither is a price.
    g.price = ok && std::isfinite(price) ? price : 0;
    const int count = text(data, "giftCount").toInt(&ok, 10);
    g.count = ok ? count : 0;
    // Judged by the price alone: 10.0 is big, 9.99 is not, even at a count of 100.
    g.bigGift = g.price >= 10.0;
    g.platformName = text(data, "platform");
    return g;
}

NoblesInfo LYWallRecords::nobles(const QString &record)
{
    const QJsonObject data = dataOf(record);
    NoblesInfo n;
    n.name = text(data, "name");
    n.noble = text(data, "noble");
    n.nobleSymbol = text(data, "nobleSymbol");
    n.avatar = text(data, "avatar");
    n.platform = text(data, "platform");
    return n;
}

bool LYWallRecords::recordGift(LYDataBase &ledger, const GiftInfo &gift, const QString &platformWord,
                               const QDateTime &when)
{
    // Year first and 24 hour clock, so these texts sort in order of time. The price 12.50 is
    // stored as "12.5".
    return ledger.insertDataBase(when.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss")), gift.userName,
                                 gift.giftName, QString::number(gift.count),
                                 QString::number(gift.price, 'g', 6), platformWord);
}
