#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace Rara {

// One item of the chat host's poll reply, as far as records need it.
struct ChushouItem
{
    // 1 chat, 3 gift, 4 special item; -1 when "type" is no whole JSON number.
    int type = -1;
    QString nickname;
    QString avatar;
    QString content;
    QString giftName;
    QString giftIcon;
    // Number or text; "-1" when the gift has none.
    QString giftId;
    // The gift's value in thousandths; -1 when missing or not a number.
    double giftPoint = -1;
};

// One reply of the chat host, decoded: {"data": {"breakpoint": "...",
// "items": [...]}}. Pure: no transport, no clock.
struct ChushouPoll
{
    // The reply is one JSON object whose "data" is an object, and no object
    // of it repeats a key. Anything else (a failed or empty request, an error
    // page) carries nothing: no items, no cursor.
    bool readable = false;
    // The "breakpoint" text; empty when the reply gives none (missing, not a
    // text, or empty), which leaves the cursor where it was.
    QString breakpoint;
    // In the reply's order; empty unless readable. A readable reply's items
    // count with or without a cursor beside them.
    QVector<ChushouItem> items;

    bool hasCursor() const { return !breakpoint.isEmpty(); }

    static ChushouPoll decode(const QByteArray &reply);
};

} // namespace Rara
