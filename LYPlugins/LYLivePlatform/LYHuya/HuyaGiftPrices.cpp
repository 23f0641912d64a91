/*
 * Turns the gift table's JSON text into a lookup from display name to price. It walks a fixed id
 * list instead of the table, so entries under other ids never count.
 */
#include "HuyaGiftPrices.h"

#include "LYJsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

const QStringList &HuyaGiftPrices::pricedIds()
{
    static const QStringList ids{
        QStringLiteral("10"),    QStringLiteral("20206"), QStringLiteral("20239"), QStringLiteral("20045"),
        QStringLiteral("20235"), QStringLiteral("20237"), QStringLiteral("20245"), QStringLiteral("20247"),
        QStringLiteral("20233"), QStringLiteral("12"),    QStringLiteral("4"),     QStringLiteral("20020"),
        QStringLiteral("20114")};
    return ids;
}

HuyaGiftPrices HuyaGiftPrices::fromTable(const QString &table)
{
    HuyaGiftPrices prices;
    const QByteArray utf8 = table.toUtf8();
    QJsonObject object;
    // Text that does not parse gives an empty object, on which HuyaDM::takePrices keeps the prices
    // it already had.
    if (!LYJsonText::parseObject(utf8.constData(), utf8.size(), &object))
        return prices;
    // The list's order decides between equal names: if ids 10 and 12 share one, 10 comes first and
    // its price stays.
    for (const QString &id : pricedIds()) {
        const QJsonObject entry = object.value(id).toObject();
        const QJsonValue name = entry.value(QLatin1String("name"));
        if (!name.isString() || prices.m_byName.contains(name.toString()))
            continue;
        const QJsonValue price = entry.value(QLatin1String("price"));
        // Only a number prices the gift: anything else is 0, never negative.
        prices.m_byName.insert(name.toString(), price.isDouble() ? qMax(0.0, LYJsonText::number(price)) : 0.0);
    }
    return prices;
}
