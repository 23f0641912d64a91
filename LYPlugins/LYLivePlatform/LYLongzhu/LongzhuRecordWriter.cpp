/*
 * Turns one decoded chat message into calls of the sink, each a text with its kind. write()
 * chooses by the message's type; the private writers start from baseData(), add the fields their
 * record needs and serialise it with the matching LYDanMuRecord layout. The object holds only its
 * two callbacks and two translated words, all set at construction and not changed by any method.
 */
#include "LongzhuRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYGiftTable.h"
#include "LYTranslation.h"

namespace Rara {

namespace {

const QString kPlatform = QStringLiteral("longzhu");

// The type text is "1" for chat, "2" for a gift and "3" for an entry; it goes inside the record
// and is separate from the kind handed to the sink.
LYDanMuData baseData(const char *type, const LongzhuMessage &message)
{
    LYDanMuData d = LYDanMuRecord::newData(QString::fromLatin1(type), kPlatform);
    d.name = message.username;
    d.avatar = message.avatar;
    return d;
}

} // namespace

QString LongzhuRecordWriter::defaultGiftEntry(const QString &giftId)
{
    return LYGiftTable::iconOnlyDefaultEntry(giftId);
}

LongzhuRecordWriter::LongzhuRecordWriter(GiftLookup gifts, Sink sink)
    : m_gifts(std::move(gifts))
    , m_sink(std::move(sink))
    , m_intoRoom(LYTranslation::instance()->getTranlation(QStringLiteral("LYIntoRoom")))
    , m_tycoon(LYTranslation::instance()->getTranlation(QStringLiteral("LYDanMuNorblesLocalTycoon")))
{
}

QString LongzhuRecordWriter::giftPrice(double price, const QString &count)
{
    // Text that is no number converts to 0 and so is worth nothing, like "-1". A price of 2.5 and
    // a count of "4" give "10".
    const qint64 n = count.toLongLong();
    // A missing count reads "-1": no gift is worth less than nothing.
    return QString::number(n > 0 ? price * double(n) : 0.0, 'g', 6);
}

void LongzhuRecordWriter::write(const LongzhuMessage &message) const
{
    // The one check for an empty sink: the private writers call it unchecked, and calling an empty
    // std::function throws.
    if (!m_sink)
        return;
    if (message.type == QLatin1String("chat")) {
        writeChat(message);
    } else if (message.type == QLatin1String("gift")) {
        writeGift(message);
    } else if (message.type == QLatin1String("vipjoin")) {
        m_sink(entryLine(message), DanMuText);
        writeEntry(message);
    } else if (message.type == QLatin1String("gradeuserjoin")) {
        m_sink(entryLine(message), DanMuText);
    }
}

void LongzhuRecordWriter::writeChat(const LongzhuMessage &message) const
{
    LYDanMuData d = baseData("1", message);
    d.id = message.uid;
    d.message = message.content;
    d.level = message.newGrade;
    d.time = QString::number(message.seconds);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

void LongzhuRecordWriter::writeGift(const LongzhuMessage &message) const
{
    // Without a lookup the gift is still reported, with the name and price of a default entry.
    const LYGiftEntry entry = m_gifts ? m_gifts(message.itemType) : LYGiftEntry();
    LYDanMuData d = baseData("2", message);
    d.id = message.uid;
    d.level = message.newGrade;
    d.time = QString::number(message.seconds);
    d.giftType = QStringLiteral("1");
    d.giftName = entry.name;
    // The count is passed on as read, so a missing one shows "-1" here while the price below
    // becomes "0".
    d.giftCount = message.number;
    d.giftPrice = giftPrice(entry.priceNumber(), message.number);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

void LongzhuRecordWriter::writeEntry(const LongzhuMessage &message) const
{
    LYDanMuData d = baseData("3", message);
    // An entry carries the grade as its noble value, where chat and gift records use level.
    d.noble = message.newGrade;
    d.hasNobleSymbol = true;
    d.nobleSymbol = m_tycoon;
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

QString LongzhuRecordWriter::entryLine(const LongzhuMessage &message) const
{
    return message.username + m_intoRoom;
}

} // namespace Rara
