#pragma once

#include <QHash>
#include <QString>

// The prices of the gifts the chat names, by display name: the page reports
// a gift by its name only. Only the platform's priced gift ids count, and
// among entries of one name the first id in their list wins.
class HuyaGiftPrices
{
public:
    HuyaGiftPrices() = default;
    // From the gift table's JSON text (an object keyed by gift id); a price
    // that is not a number counts as 0.
    static HuyaGiftPrices fromTable(const QString &table);

    bool isEmpty() const { return m_byName.isEmpty(); }
    // In hundredths of the unit the host shows; 0 for a name not priced.
    double price(const QString &giftName) const { return m_byName.value(giftName, 0.0); }

    static const QStringList &pricedIds();

private:
    QHash<QString, double> m_byName;
};
