/*
 * Filters decoded poll items by type, copies their fields into a LYDanMuData and hands the
 * serialised text to the sink, synchronously and in the reply's order.
 */
#include "ChushouRecordWriter.h"

#include "LYDanMuRecord.h"

#include <cmath>

namespace Rara {

ChushouRecordWriter::ChushouRecordWriter(Sink sink) : m_sink(std::move(sink)) {}

QString ChushouRecordWriter::priceText(double point)
{
    // A non-finite value becomes "0"; 1234567 points give 1234.567, rounded to "1234.57", and
    // 1000000000 give "1e+06".
    return QString::number(std::isfinite(point) ? point / 1000.0 : 0.0, 'g', 6);
}

void ChushouRecordWriter::write(const ChushouPoll &poll) const
{
    for (const ChushouItem &item : poll.items)
        write(item);
}

void ChushouRecordWriter::write(const ChushouItem &item) const
{
    // An empty std::function throws when called, so a missing sink drops the item here.
    if (!m_sink || (item.type != 1 && item.type != 3 && item.type != 4))
        return;
    LYDanMuData d;
    d.platform = platformWord();
    d.name = item.nickname;
    d.avatar = item.avatar;
    d.time = LYDanMuRecord::timeNow();
    if (item.type == 3) {
        d.giftName = item.giftName;
        d.giftId = item.giftId;
        d.giftCount = QStringLiteral("1");
        d.giftIcon = item.giftIcon;
        d.giftPrice = priceText(item.giftPoint);
        m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
        return;
    }
    d.message = item.content;
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), item.type == 1 ? DanMuBarrage : DanMuSpecial);
}

} // namespace Rara
