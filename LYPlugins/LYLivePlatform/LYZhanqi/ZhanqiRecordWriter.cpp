/*
 * Reads a message's "cmdid", picks the matching writer and passes the finished text to the sink
 * with its kind. The writers are templates run inside the payload's visit, so a message is read in
 * the form it arrived in. They keep no state between messages; the room id, gift lookup and sink
 * are fixed at construction. Without a sink nothing is read at all.
 */
#include "ZhanqiRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYGiftTable.h"
#include "LYTranslation.h"



namespace Rara {

namespace {

QString tr(const char *key)
{
    return LYTranslation::instance()->getTranlation(QString::fromLatin1(key));
}

template <typename Object>
QString textOf(const Object &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)));
}

// Fills what the records share. The type is "1" for chat, "2" for a gift and "3" for an entry; the
// time is taken now, not from the message.
LYDanMuData baseData(const char *type)
{
    LYDanMuData d;
    d.type = QString::fromLatin1(type);
    d.platform = QStringLiteral("zhanqi");
    d.time = LYDanMuRecord::timeNow();
    return d;
}

} // namespace

QString ZhanqiRecordWriter::defaultGiftEntry(const QString &giftId)
{
    return LYGiftTable::iconOnlyDefaultEntry(giftId);
}

ZhanqiRecordWriter::ZhanqiRecordWriter(const QString &roomId, GiftLookup gifts, Sink sink)
    : m_roomId(roomId)
    , m_gifts(std::move(gifts))
    , m_sink(std::move(sink))
{
}

void ZhanqiRecordWriter::write(const ZhanqiMessage &message) const
{
    if (m_sink)
        message.payload().visit([this](const auto &object) { writeAny(object); });
}

template <typename Object>
void ZhanqiRecordWriter::writeAny(const Object &message) const
{
    const QString cmdid = textOf(message, "cmdid");
    // A missing "data" reads as an empty object, so the writers below see empty fields. Chat is
    // the exception: its fields sit beside "cmdid", so it gets the whole message.
    const auto data = message.value(QLatin1String("data")).toObject();
    if (cmdid == QLatin1String("chatmessage"))
        writeChat(message);
    else if (cmdid == QLatin1String("Gift.Use"))
        writeGift(data);
    else if (cmdid == QLatin1String("notefanslevel"))
        writeFansLevel(data);
    else if (cmdid == QLatin1String("Car.Show"))
        writeCar(data);
}

template <typename Object>
void ZhanqiRecordWriter::writeChat(const Object &message) const
{
    LYDanMuData d = baseData("1");
    d.id = textOf(message, "fromuid");
    d.message = textOf(message, "content");
    d.level = textOf(message, "level");
    const QString name = textOf(message, "fromname");
    // Only a text counts as an avatar: anything else reads as none.
    const auto ava = message.value(QLatin1String("ava"));
    int kind = DanMuBarrage;
    // The guard test comes first, so a sender with a guard value above 0 counts as a manager even
    // without an "ava".
    if (LYJsonText::integer(message.value(QLatin1String("guard"))) > 0) {
        kind = DanMuManager;
        d.name = tr("LYHousingManagement") + name;
    } else if (!ava.isString() || ava.toString().isEmpty()) {
        kind = DanMuAnchor;
        d.name = tr("LYAnchor") + name;
    } else {
        d.name = name;
    }
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), kind);
}

template <typename Object>
void ZhanqiRecordWriter::writeGift(const Object &data) const
{
    const auto roomValue = data.value(QLatin1String("roomid"));
    // The message's room id is compared as decimal text, so 123 matches a watched room "123". A
    // gift without "roomid", or a writer built without a room id, gives no record.
    if (roomValue.isUndefined() || m_roomId.isEmpty()
        || QString::number(LYJsonText::integer(roomValue)) != m_roomId)
        return;

    const QString giftId = textOf(data, "id");
    const qint64 count = LYJsonText::integer(data.value(QLatin1String("count")));
    // Without a lookup the gift is still recorded, at price 0.
    const double price = m_gifts ? m_gifts(giftId).priceNumber() : 0.0;

    LYDanMuData d = baseData("2");
    d.id = textOf(data, "uid");
    d.name = textOf(data, "nickname");
    d.giftType = QStringLiteral("0");
    d.giftName = textOf(data, "name");
    d.giftId = giftId;
    // The recorded price is the total for all pieces, not for one: price 5 and count 3 give 5 * 3
    // / 10 = "1.5".
    d.giftCount = QString::number(count);
    // Prices are in tenths.
    d.giftPrice = QString::number(price * double(count) / 10.0, 'g', 6);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

template <typename Object>
void ZhanqiRecordWriter::writeFansLevel(const Object &data) const
{
    m_sink(textOf(data, "fansname") + tr("LYIntoRoom"), DanMuText);
}

template <typename Object>
void ZhanqiRecordWriter::writeCar(const Object &data) const
{
    // The line goes out before the record, so the sink is called twice for one message, first with
    // DanMuText and then with DanMuJoin.
    m_sink(textOf(data, "name") + QLatin1Char(' ') + textOf(data, "action"), DanMuText);

    // The record names nobody: the entrant's name is only in the line.
    LYDanMuData d = baseData("3");
    d.hasNobleSymbol = true;
    d.nobleSymbol = tr("LYDanMuNorblesLocalTycoon");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

} // namespace Rara
