#pragma once

#include "LYGiftEntry.h"
#include "QuanminMessage.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace Rara {

// Turns chat messages into chat records: a chat message into a chat record
// (kind 4; a room manager's name carries the manager label), a gift into a
// gift record (kind 9) named by the message and priced from the gift
// table, and an entry into an entry record (kind 10; noble "1" and the
// avatar for a VIP). Messages of any other type give nothing.
class QuanminRecordWriter
{
public:
    // The gift entry for a gift id (LYGiftTable::gift); "price" (hundredths)
    // and "iconUrl" are read.
    using GiftLookup = std::function<LYGiftEntry(const QString &giftId)>;
    // Receives each record with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    // Where the platform's gift table comes from and what stands for a gift
    // missing from it.
    static QString giftPlatformWord() { return QStringLiteral("quanmin"); }
    static QString giftCacheFileName() { return QStringLiteral("quanmingGiftJson.json"); }
    // {"name": id, "id": id, "price": "0", "iconUrl": ""}
    static QString defaultGiftEntry(const QString &giftId);
    // The table's id of a gift type: 1 is "101", 2 is "102", any other its number.
    static QString giftId(int giftType);

    // avatarHost: where VIP avatars given as a path live; invalid: such an
    // avatar is left out.
    QuanminRecordWriter(GiftLookup gifts, Sink sink, const QUrl &avatarHost);

    void write(const QuanminMessage &message) const;

    // A VIP's avatar: an address as it stands, a path (its first two
    // characters dropped) on the avatar host with "-small" appended.
    QString entryAvatar(const QString &avatar) const;

private:
    // Inner: the message's inner object, a QJsonObject or an LYJsonView::Object.
    template <typename Inner>
    void writeChat(const Inner &inner) const;
    template <typename Inner>
    void writeGift(const Inner &inner, int giftType) const;
    template <typename Inner>
    void writeEntry(const Inner &inner) const;

    GiftLookup m_gifts;
    Sink m_sink;
    QString m_avatarPrefix; // "scheme://host[:port]/", empty without a host
    QString m_managerLabel;
};

} // namespace Rara
