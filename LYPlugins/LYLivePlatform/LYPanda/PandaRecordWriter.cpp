#include "PandaRecordWriter.h"

#include "LYDanMuRecord.h"

#include <cmath>

namespace Rara {

namespace {

QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)));
}

QJsonObject objectOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// A number, or a number's text; else 0.
double decimalOf(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

LYDanMuData baseData(const char *type, const QJsonObject &from)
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
    if (!m_sink)
        return;
    const QString type = message.type();
    if (type == QLatin1String("1"))
        writeChat(message.data());
    else if (type == QLatin1String("206"))
        writeBamboo(message.data());
    else if (type == QLatin1String("306"))
        writeGift(message.data());
}

void PandaRecordWriter::writeChat(const QJsonObject &data) const
{
    const QJsonObject from = objectOf(data, "from");
    LYDanMuData d = baseData("1", from);
    d.message = textOf(data, "content");
    d.level = textOf(from, "level");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

void PandaRecordWriter::writeBamboo(const QJsonObject &data) const
{
    // The content is the number of bamboos; ten make one unit.
    const QJsonValue content = data.value(QLatin1String("content"));
    LYDanMuData d = baseData("2", objectOf(data, "from"));
    d.giftType = QStringLiteral("0");
    d.giftName = bambooName();
    d.giftId = bambooGiftId();
    d.giftCount = LYJsonText::text(content);
    d.giftIcon = m_bambooIcon;
    d.giftPrice = priceText(double(LYJsonText::integer(content)) * 0.1);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

void PandaRecordWriter::writeGift(const QJsonObject &data) const
{
    const QJsonObject content = objectOf(data, "content");
    const QJsonValue count = content.value(QLatin1String("count"));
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
