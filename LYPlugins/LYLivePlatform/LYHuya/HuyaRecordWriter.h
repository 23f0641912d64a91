#pragma once

#include "HuyaGiftPrices.h"

#include <QString>

#include <functional>

namespace Rara {

// Turns what the chat page posts ({"type", "text", "data", "count", "uid"},
// all strings) into status lines and chat records: connection progress into
// the status lines, "chatmsg" into a chat record (kind 4), "giftmsg" into a
// gift record (kind 9) priced by name, "inmsg" into a text line (kind 1) and
// an entry record (kind 10). Anything else gives nothing.
class HuyaRecordWriter
{
public:
    using Sink = std::function<void(const QString &text, int kind)>;
    // Called for a gift while no prices are known (the table may be loading).
    using PricesMissing = std::function<void()>;

    explicit HuyaRecordWriter(Sink sink, PricesMissing pricesMissing = PricesMissing());

    void setPrices(const HuyaGiftPrices &prices) { m_prices = prices; }
    const HuyaGiftPrices &prices() const { return m_prices; }

    // One page record; false when it is no JSON object of strings we read.
    // While no chat is open only the connection lines go out: records still
    // on their way from a stopped chat are dropped.
    bool write(const QByteArray &pageRecord, bool chatOpen = true) const;

    // price x count / 100, 'g' with 6 digits; a count that is no decimal
    // integer counts as 0.
    static QString giftValue(double price, const QString &count);

    static QString platformWord() { return QStringLiteral("huya"); }
    static QString giftCacheFileName() { return QStringLiteral("huyaGiftJson.json"); }

private:
    Sink m_sink;
    PricesMissing m_pricesMissing;
    HuyaGiftPrices m_prices;
    QString m_intoRoom;
};

} // namespace Rara
