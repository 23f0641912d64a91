#pragma once

#include "PandaMessage.h"

#include <QString>

#include <functional>

namespace Rara {

// Turns the chat server's messages into chat records: type "1" into a chat
// record (kind 4), "206" (bamboos) and "306" (a paid gift) into gift records
// (kind 9). A "type" that is not one of these texts gives nothing, and so
// does a number in its place.
//
// Ids, levels, counts and prices are read as numbers or texts alike.
class PandaRecordWriter
{
public:
    // Receives each record with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    static QString platformWord() { return QStringLiteral("panda"); }
    // The bamboo gift's fixed values.
    static QString bambooName() { return QStringLiteral("竹子"); }
    static QString bambooGiftId() { return QStringLiteral("206"); }

    // bambooIcon: the bamboo gift's picture address (empty when unknown).
    PandaRecordWriter(const QString &bambooIcon, Sink sink);

    void write(const PandaMessage &message) const;

    // A price in the general format with 6 significant digits ("2.5", "30",
    // "1.23457e+06").
    static QString priceText(double price);

private:
    // Object: a QJsonObject or an LYJsonView::Object.
    template <typename Object>
    void writeAny(const Object &message) const;
    template <typename Object>
    void writeChat(const Object &data) const;
    template <typename Object>
    void writeBamboo(const Object &data) const;
    template <typename Object>
    void writeGift(const Object &data) const;

    QString m_bambooIcon;
    Sink m_sink;
};

} // namespace Rara
