#pragma once

#include "InkeMessage.h"

#include <QString>

#include <functional>

namespace Rara {

// Turns the chat server's messages into what the host shows:
//   "sys"  an entry notice: the notice as a text line (kind 1) and an entry
//          record (kind 10) named by the notice without its last five
//          characters;
//   "pub"  a gift record (kind 9) when it carries a "gift" object, a chat
//          record (kind 4) otherwise;
//   "cv"   the text line "<nick> : <text>" (kind 1).
// Any other "tp", or one that is not a text, gives nothing. Gifts carry
// their name, id, count and value: no gift table.
//
// Ids and counts are read as numbers or texts alike ("-1" when neither).
class InkeRecordWriter
{
public:
    // Receives each record or line with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    static QString platformWord() { return QStringLiteral("inke"); }

    explicit InkeRecordWriter(Sink sink);

    void write(const InkeMessage &message) const;

    // The entrant's name in an entry notice: the notice without its last 5
    // characters; a notice shorter than that is taken whole.
    static QString entrantOf(const QString &notice);
    // exp x repeat / 100 in the general format with 6 significant digits; a
    // missing exp counts as -1, as a missing repeat does.
    static QString priceText(const QJsonValue &exp, const QJsonValue &repeat);

private:
    // Object and Value: Qt's or an LYJsonView's.
    template <typename Object>
    void writeEntry(const Object &m) const;
    template <typename Object, typename Value>
    void writePublic(const Object &m, const Value &userId) const;
    template <typename Object>
    void writeLine(const Object &m) const;

    Sink m_sink;
    QString m_entrySymbol;
};

} // namespace Rara
