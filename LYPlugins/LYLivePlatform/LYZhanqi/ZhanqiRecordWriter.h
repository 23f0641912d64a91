#pragma once

#include "LYGiftEntry.h"
#include "ZhanqiMessage.h"

#include <QString>

#include <functional>

namespace Rara {

// Turns the chat server's messages into chat records: "chatmessage" into a
// chat record (kind 5 for a room manager, 2 when the sender has no "ava",
// else 4), "Gift.Use" of this room into a gift record (kind 9),
// "notefanslevel" into an entry line (kind 1), and "Car.Show" into an entry
// line (kind 1) followed by an entry record (kind 10). Every other message
// gives nothing.
class ZhanqiRecordWriter
{
public:
    // The gift entry for a gift id (LYGiftTable::gift); only its "price",
    // in tenths, is read.
    using GiftLookup = std::function<LYGiftEntry(const QString &giftId)>;
    // Receives each record or line with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    // Where the platform's gift table comes from and what stands for a gift
    // missing from it.
    static QString giftPlatformWord() { return QStringLiteral("zhanqi"); }
    static QString giftCacheFileName() { return QStringLiteral("zhanqiGiftJson.json"); }
    // {"name": id, "id": id, "price": "0", "iconUrl": ""}
    static QString defaultGiftEntry(const QString &giftId);

    // roomId: the room being watched; gifts of any other room are dropped.
    ZhanqiRecordWriter(const QString &roomId, GiftLookup gifts, Sink sink);

    void write(const ZhanqiMessage &message) const;

private:
    // Object: a QJsonObject or an LYJsonView::Object.
    template <typename Object>
    void writeAny(const Object &message) const;
    template <typename Object>
    void writeChat(const Object &message) const;
    template <typename Object>
    void writeGift(const Object &data) const;
    template <typename Object>
    void writeFansLevel(const Object &data) const;
    template <typename Object>
    void writeCar(const Object &data) const;

    QString m_roomId;
    GiftLookup m_gifts;
    Sink m_sink;
};

} // namespace Rara
