#pragma once

#include "DouyuMessage.h"
#include "LYGiftEntry.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace Rara {

// Turns the chat server's messages into chat records: "chatmsg" into a
// chat record (kind 4), "dgb" into a gift record (kind 9), "uenter" into an
// entry line (kind 1) and an entry record (kind 10). Every other type,
// the ban notice "newblackres" among them, gives nothing.
class DouyuRecordWriter
{
public:
    // The gift entry for a gift id (LYGiftTable::gift).
    using GiftLookup = std::function<LYGiftEntry(const QString &giftId)>;
    // Receives each record or line with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    // Avatars are built on the "douyu.avatar" address, read once here.
    DouyuRecordWriter(GiftLookup gifts, Sink sink);
    // The same on a given avatar host (scheme://host[:port]); an invalid one
    // leaves avatars empty.
    DouyuRecordWriter(GiftLookup gifts, Sink sink, const QUrl &avatarHost);

    void write(const DouyuMessage &message) const;

    // <avatar host>/upload/<ic>_big.jpg; empty without an avatar host.
    QString avatarAddress(const QString &ic) const;
    // The noble rank's text for an "nl" value; anything unknown is the tycoon.
    static QString nobleSymbol(const QString &nl);

private:
    void writeChat(const DouyuMessage &message) const;
    void writeGift(const DouyuMessage &message) const;
    void writeEntry(const DouyuMessage &message) const;

    GiftLookup m_gifts;
    Sink m_sink;
    QUrl m_avatarHost;
    // <avatar host>/upload/, empty without an avatar host.
    QString m_avatarPrefix;
};

} // namespace Rara
