#pragma once

#include "LYGiftEntry.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QJsonObject;

namespace Rara {

// Turns what the CC chat page posts into room figures and chat records. The
// page posts every message it receives as {"sid", "command", "object"};
// integer keys of the platform's maps arrive as member names ("4", "7"), and
// integers a double cannot hold as their exact decimal text (ids, counts).
//
//   sid 6144, 40962   room figures: "usercount" and "follower_num" of the
//                     object, where present; every such message re-sends them
//   sid 512           entries: object.data.msg_list; noble + protect + wealth
//                     above 0 gives an entry record (kind 10), else the text
//                     line "<name> 进入本房" (kind 1)
//   sid 515           chat: the first of object.msg (kind 4)
//   sid 41016         one gift: object.data (kind 9)
//   sid 41159         gifts: object.bc_list, else object.data.bc_list (kind 9 each)
//
// Anything else (progress notes, other sids) gives nothing. Gifts are named
// and priced from the gift table; a gift the table lacks has empty name,
// icon and price.
class WyccRecordWriter
{
public:
    using Sink = std::function<void(const QString &text, int kind)>;
    using FiguresSink = std::function<void(const QString &roomInfo)>;
    // The table's entry of a sale id; entries not in the table count as unknown.
    using GiftLookup = std::function<LYGiftEntry(const QString &saleId)>;

    // recordPlatform: the "platform" member of every record.
    WyccRecordWriter(const QString &recordPlatform, Sink sink, FiguresSink figures, GiftLookup gifts);

    // One posted text; false when it is not a message object with a numeric sid.
    bool write(const QByteArray &posted);

    // Back to "0" viewers and "0" followers (a stop).
    void resetFigures();
    QString online() const { return m_online; }
    QString attention() const { return m_attention; }

private:
    void figures(const QJsonObject &object);
    void entries(const QJsonObject &object);
    void chat(const QJsonObject &object);
    void gift(const QJsonObject &data);

    QString m_platform;
    Sink m_sink;
    FiguresSink m_figures;
    GiftLookup m_gifts;
    QString m_intoRoom;
    QString m_online = QStringLiteral("0");
    QString m_attention = QStringLiteral("0");
};

} // namespace Rara
