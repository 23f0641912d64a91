/*
 * Each message is sorted by its "cmd" text, and the resulting record or plain line goes to the
 * sink given at construction. Both write overloads end in writeAny, so a message held as a
 * QJsonObject and one held in the JSON view run through the same handlers. The sink is called
 * directly, on the thread that called write. The object holds only the sink and the entry texts,
 * and nothing here changes them after construction.
 */
#include "BilibiliRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYTranslation.h"

#include <QJsonArray>

namespace Rara {

namespace {

const QString kPlatform = QStringLiteral("bilibili");

LYDanMuData newData(const char *type)
{
    return LYDanMuRecord::newData(QString::fromLatin1(type), kPlatform);
}

QString tr(const char *key)
{
    return LYTranslation::instance()->getTranlation(QString::fromLatin1(key));
}

} // namespace

// The four entry texts are fetched now and kept, so a later change of translation does not reach a
// writer that already exists.
BilibiliRecordWriter::BilibiliRecordWriter(Sink sink)
    : m_sink(std::move(sink))
    , m_master(tr("LYDanMuNorblesMaster"))
    , m_vipMaster(tr("LYDanMuNorblesVIPMaster"))
    , m_captain(tr("LYDanMuNorblesCaptain"))
    , m_intoRoom(tr("LYIntoRoom"))
{
}

void BilibiliRecordWriter::write(const LYJsonMessage &message) const
{
    // The lambda is generic because the message can hold either object type; writeAny is
    // instantiated for the one that visit passes.
    message.visit([this](const auto &object) { writeAny(object); });
}

void BilibiliRecordWriter::write(const QJsonObject &message) const
{
    writeAny(message);
}

template <typename Object>
void BilibiliRecordWriter::writeAny(const Object &message) const
{
    // Calling an empty std::function throws. This one test covers the handlers below, which call
    // m_sink without checking it.
    if (!m_sink)
        return;
    const auto cmd = message.value(QLatin1String("cmd"));
    if (!cmd.isString())
        return;
    const QString name = cmd.toString();
    // A missing or non-object "data" becomes an empty object, so a gift or entry message without
    // it still reaches its handler and is reported.
    const auto data = message.value(QLatin1String("data")).toObject();
    // Chat and block messages are handed on whole, because their fields sit beside "cmd" rather
    // than inside "data".
    if (name == QLatin1String("DANMU_MSG"))
        writeChat(message);
    else if (name == QLatin1String("SEND_GIFT"))
        writeGift(data);
    else if (name == QLatin1String("WELCOME"))
        writeWelcome(data);
    else if (name == QLatin1String("WELCOME_GUARD"))
        writeGuard(data);
    else if (name == QLatin1String("ROOM_BLOCK_MSG"))
        writeBlock(message);
}

// "info": [<style>, <text>, [<uid>, <uname>, ...], <medal>, [<user level>, ...], ...]
template <typename Object>
void BilibiliRecordWriter::writeChat(const Object &message) const
{
    const auto info = message.value(QLatin1String("info")).toArray();
    // Index 4 is the highest one read below, so five elements are the least that will do. A
    // shorter message is dropped without a record.
    if (info.size() < 5)
        return;
    const auto user = info.at(2).toArray();
    const auto level = info.at(4).toArray();

    // The type text inside the record ("1" chat, "2" gift, "3" entry) is separate from the
    // DanMuKind passed to the sink beside it.
    LYDanMuData d = newData("1");
    d.id = LYJsonText::text(user.at(0));
    d.name = LYJsonText::text(user.at(1));
    d.message = LYJsonText::text(info.at(1));
    d.level = QString::number(LYJsonText::integer(level.at(0)));
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

template <typename Object>
void BilibiliRecordWriter::writeGift(const Object &data) const
{
    const qint64 count = LYJsonText::integer(data.value(QLatin1String("num")));
    // The price is per piece: num 3 at price 1500 gives 3 * 1500 / 1000 = "4.5". The 'g' format
    // keeps six significant digits, so 1234.567 is written as "1234.57".
    const double price = LYJsonText::number(data.value(QLatin1String("price")));
    // Unlike the ids, the gift type is taken only when it is text; a number leaves the field
    // empty.
    const auto giftType = data.value(QLatin1String("giftType"));

    LYDanMuData d = newData("2");
    d.id = LYJsonText::text(data, "uid");
    d.name = LYJsonText::text(data, "uname");
    d.giftType = giftType.isString() ? giftType.toString() : QString();
    d.giftName = LYJsonText::text(data, "giftName");
    d.giftId = LYJsonText::text(data, "giftId");
    d.giftCount = QString::number(count);
    // Prices are in thousandths.
    d.giftPrice = QString::number(double(count) * price / 1000.0, 'g', 6);
    d.giftCombo = LYJsonText::text(data, "beatID");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

template <typename Object>
void BilibiliRecordWriter::writeWelcome(const Object &data) const
{
    const QString name = LYJsonText::text(data, "uname");
    // The line uses the same master text for both kinds of member. The yearly kind shows only in
    // the record that follows.
    m_sink(m_master + name + m_intoRoom, DanMuText);

    // Only a text marks the yearly kind.
    const auto svip = data.value(QLatin1String("svip"));
    // For example, "svip": 1 leaves this empty and gives the plain master symbol, while "svip":
    // "1" sets noble to "1" and uses the VIP symbol.
    const QString yearly = svip.isString() ? svip.toString() : QString();
    LYDanMuData d = newData("3");
    d.name = name;
    d.hasNobleSymbol = true;
    if (yearly.isEmpty()) {
        d.nobleSymbol = m_master;
    } else {
        d.noble = yearly;
        d.nobleSymbol = m_vipMaster;
    }
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

template <typename Object>
void BilibiliRecordWriter::writeGuard(const Object &data) const
{
    const QString name = LYJsonText::text(data, "username");
    m_sink(m_captain + name + m_intoRoom, DanMuText);

    LYDanMuData d = newData("3");
    d.name = name;
    // The level goes into noble as sent, while the symbol is the captain text whatever the level.
    d.noble = LYJsonText::text(data, "guard_level");
    d.hasNobleSymbol = true;
    d.nobleSymbol = m_captain;
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

template <typename Object>
void BilibiliRecordWriter::writeBlock(const Object &message) const
{
    m_sink(LYJsonText::text(message, "uname") + QStringLiteral("被禁言."), DanMuBarrage);
}

} // namespace Rara
