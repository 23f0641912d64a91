/*
 * Turns one decoded chat message into at most one record and passes it to the sink with its kind.
 * write unpacks either form of JSON object, writeAny picks a writer by the message's type, and the
 * writers fill a record from the shared sender fields plus their own. Templates let one set of
 * code read both object types. The sink is called directly, on the thread that calls write.
 */
#include "PandaRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYJsonText.h"

#include <cmath>

namespace Rara {

namespace {

template <typename Object>
QString textOf(const Object &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)));
}

template <typename Object>
auto objectOf(const Object &object, const char *key)
{
    // The return type is deduced because it follows the kind of object passed in.
    return object.value(QLatin1String(key)).toObject();
}

// A number, or a number's text; else 0.
template <typename Value>
double decimalOf(const Value &value)
{
    bool ok = value.isDouble();
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" converts with ok set, so the finite test is what turns it into
    // 0.
    return ok && std::isfinite(d) ? d : 0.0;
}

template <typename Object>
LYDanMuData baseData(const char *type, const Object &from)
{
    LYDanMuData d;
    d.type = QString::fromLatin1(type);
    d.platform = PandaRecordWriter::platformWord();
    d.id = textOf(from, "rid");
    d.name = textOf(from, "nickName");
    d.time = LYDanMuRecord::timeNow();
    return d;
}

} // namespace

PandaRecordWriter::PandaRecordWriter(const QString &bambooIcon, Sink sink)
    : m_bambooIcon(bambooIcon)
    , m_sink(std::move(sink))
{
}

QString PandaRecordWriter::priceText(double price)
{
    return QString::number(std::isfinite(price) ? price : 0.0, 'g', 6);
}

void PandaRecordWriter::write(const PandaMessage &message) const
{
    // Without a sink the message is not even unpacked, so the writers may call m_sink unchecked.
    if (m_sink)
        message.message().visit([this](const auto &object) { writeAny(object); });
}

template <typename Object>
void PandaRecordWriter::writeAny(const Object &message) const
{
    // "type" only as a JSON string: a number there names no type we know.
    const auto typeValue = message.value(QLatin1String("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    const auto data = message.value(QLatin1String("data")).toObject();
    if (type == QLatin1String("1"))
        writeChat(data);
    else if (type == QLatin1String("206"))
        writeBamboo(data);
    else if (type == QLatin1String("306"))
        writeGift(data);
}

template <typename Object>
void PandaRecordWriter::writeChat(const Object &data) const
{
    const auto from = objectOf(data, "from");
    LYDanMuData d = baseData("1", from);
    d.message = textOf(data, "content");
    d.level = textOf(from, "level");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

template <typename Object>
void PandaRecordWriter::writeBamboo(const Object &data) const
{
    // The content is the number of bamboos; ten make one unit.
    const auto content = data.value(QLatin1String("content"));
    LYDanMuData d = baseData("2", objectOf(data, "from"));
    d.giftType = QStringLiteral("0");
    d.giftName = bambooName();
    d.giftId = bambooGiftId();
    d.giftCount = LYJsonText::text(content);
    d.giftIcon = m_bambooIcon;
    // Content 25 gives 25 * 0.1, shown as "2.5"; for 3 the six digits round the binary remainder
    // away to "0.3".
    d.giftPrice = priceText(double(LYJsonText::integer(content)) * 0.1);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

template <typename Object>
void PandaRecordWriter::writeGift(const Object &data) const
{
    const auto content = objectOf(data, "content");
    // The count serves twice, as text for the record and as an integer for the price: price 1000
    // and count 3 give 1000 * 3 / 100, shown as "30".
    const auto count = content.value(QLatin1String("count"));
    LYDanMuData d = baseData("2", objectOf(data, "from"));
    d.avatar = textOf(content, "avatar");
    d.giftType = QStringLiteral("1");
    d.giftName = textOf(content, "name");
    d.giftCount = LYJsonText::text(count);
    d.giftIcon = textOf(objectOf(objectOf(content, "pic"), "pc"), "chat");
    // Prices are in hundredths.
    d.giftPrice =
        priceText(decimalOf(content.value(QLatin1String("price"))) * double(LYJsonText::integer(count)) / 100.0);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

} // namespace Rara
