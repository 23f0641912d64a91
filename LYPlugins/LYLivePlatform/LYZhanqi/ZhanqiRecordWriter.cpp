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

QString textOf(const QJsonObject &object, const char *key)
{
    return LYJsonText::text(object.value(QLatin1String(key)));
}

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
    if (!m_sink)
        return;
    const QString cmdid = message.cmdid();
    if (cmdid == QLatin1String("chatmessage"))
        writeChat(message.object());
    else if (cmdid == QLatin1String("Gift.Use"))
        writeGift(message.data());
    else if (cmdid == QLatin1String("notefanslevel"))
        writeFansLevel(message.data());
    else if (cmdid == QLatin1String("Car.Show"))
        writeCar(message.data());
}

void ZhanqiRecordWriter::writeChat(const QJsonObject &message) const
{
    LYDanMuData d = baseData("1");
    d.id = textOf(message, "fromuid");
    d.message = textOf(message, "content");
    d.level = textOf(message, "level");
    const QString name = textOf(message, "fromname");
    // Only a text counts as an avatar: anything else reads as none.
    const QJsonValue ava = message.value(QLatin1String("ava"));
    int kind = DanMuBarrage;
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

void ZhanqiRecordWriter::writeGift(const QJsonObject &data) const
{
    const QJsonValue roomValue = data.value(QLatin1String("roomid"));
    if (roomValue.isUndefined() || m_roomId.isEmpty()
        || QString::number(LYJsonText::integer(roomValue)) != m_roomId)
        return;

    const QString giftId = textOf(data, "id");
    const qint64 count = LYJsonText::integer(data.value(QLatin1String("count")));
    const double price = m_gifts ? m_gifts(giftId).priceNumber() : 0.0;

    LYDanMuData d = baseData("2");
    d.id = textOf(data, "uid");
    d.name = textOf(data, "nickname");
    d.giftType = QStringLiteral("0");
    d.giftName = textOf(data, "name");
    d.giftId = giftId;
    d.giftCount = QString::number(count);
    // Prices are in tenths.
    d.giftPrice = QString::number(price * double(count) / 10.0, 'g', 6);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

void ZhanqiRecordWriter::writeFansLevel(const QJsonObject &data) const
{
    m_sink(textOf(data, "fansname") + tr("LYIntoRoom"), DanMuText);
}

void ZhanqiRecordWriter::writeCar(const QJsonObject &data) const
{
    m_sink(textOf(data, "name") + QLatin1Char(' ') + textOf(data, "action"), DanMuText);

    // The record names nobody: the entrant's name is only in the line.
    LYDanMuData d = baseData("3");
    d.hasNobleSymbol = true;
    d.nobleSymbol = tr("LYDanMuNorblesLocalTycoon");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

} // namespace Rara
