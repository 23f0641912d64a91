#pragma once

#include "ChushouPoll.h"

#include <QString>

#include <functional>

namespace Rara {

// Turns the chat host's items into chat records: type 1 a chat record (kind
// 4), type 3 a gift record (kind 9, one gift each, named, priced and pictured
// by the item itself), type 4 a special item shaped like a chat record (kind
// 11). Any other type gives nothing. "time" is the time of writing.
class ChushouRecordWriter
{
public:
    // Receives each record with its DanMuKind.
    using Sink = std::function<void(const QString &text, int kind)>;

    static QString platformWord() { return QStringLiteral("chushou"); }

    explicit ChushouRecordWriter(Sink sink);

    void write(const ChushouItem &item) const;
    void write(const ChushouPoll &poll) const;

    // The gift's value: its points divided by 1000, in the general format
    // with 6 significant digits ("0.5", "1", "1234.57"; -1 gives "-0.001").
    static QString priceText(double point);

private:
    Sink m_sink;
};

} // namespace Rara
