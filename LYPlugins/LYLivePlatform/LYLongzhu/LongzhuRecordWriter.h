#pragma once

#include "LYGiftEntry.h"
#include "LongzhuMessage.h"

#include <QString>

#include <functional>

namespace Rara {

// Turns chat poll messages into what the host receives:
//   "chat"           a chat record (kind 4)
//   "gift"           a gift record (kind 9), named and priced from the gift
//                    table: price times count
//   "vipjoin"        the line "<name> 进入本房" (kind 1), then an entry
//                    record (kind 10) of the 土豪 noble symbol
//   "gradeuserjoin"  the line alone
// and nothing for any other type.
class LongzhuRecordWriter
{
public:
    // The gift entry of a gift id (LYGiftTable::gift): "name" and "price" are read.
    using GiftLookup = std::function<LYGiftEntry(const QString &giftId)>;
    // Receives each record or line with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    // Where the platform's gift table comes from and what stands for a gift
    // missing from it ({"name": id, "id": id, "price": "0", "iconUrl": ""}).
    static QString giftPlatformWord() { return QStringLiteral("longzhu"); }
    static QString giftCacheFileName() { return QStringLiteral("longzhuGiftJson.json"); }
    static QString defaultGiftEntry(const QString &giftId);

    LongzhuRecordWriter(GiftLookup gifts, Sink sink);

    void write(const LongzhuMessage &message) const;

    // A gift's value: price times count, up to 6 significant digits. A count
    // that is not a positive number gives 0.
    static QString giftPrice(double price, const QString &count);

private:
    void writeChat(const LongzhuMessage &message) const;
    void writeGift(const LongzhuMessage &message) const;
    void writeEntry(const LongzhuMessage &message) const;
    QString entryLine(const LongzhuMessage &message) const;

    GiftLookup m_gifts;
    Sink m_sink;
    QString m_intoRoom;
    QString m_tycoon;
};

} // namespace Rara
