/*
 * Sorts chat messages by their "tp" and passes the resulting lines and records to the sink,
 * synchronously within write. The writers are templates because a message holds either Qt JSON or
 * a view of the frame's text; visit picks the form, and qtValue turns single values into Qt's
 * where a helper needs them. Apart from the sink and the entry symbol, both set in the
 * constructor, nothing is kept between messages.
 */
#include "InkeRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYJsonView.h"
#include "LYTranslation.h"

#include <cmath>

namespace Rara {

namespace {

template <typename Object>
auto objectOf(const Object &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// A number, or a number's text; -1 when it is neither.
double decimalOf(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : -1.0;
}

LYDanMuData baseData(const char *type)
{
    return LYDanMuRecord::newData(QString::fromLatin1(type), InkeRecordWriter::platformWord());
}

} // namespace

InkeRecordWriter::InkeRecordWriter(Sink sink)
    : m_sink(std::move(sink))
    , m_entrySymbol(LYTranslation::instance()->getTranlation(QStringLiteral("LYDanMuNorblesLocalTycoon")))
{
}

QString InkeRecordWriter::entrantOf(const QString &notice)
{
    constexpr int kTail = 5;
    // A notice of 8 characters leaves its first 3; one of exactly 5 leaves an empty name.
    return notice.size() < kTail ? notice : notice.left(notice.size() - kTail);
}

QString InkeRecordWriter::priceText(const QJsonValue &exp, const QJsonValue &repeat)
{
    // An exp of 250 with a repeat of 4 gives "10". With both missing, -1 times -1 gives "0.01". A
    // product too large for a double becomes 0, and from a million on the text has an exponent,
    // such as "1.5e+06".
    const double price = decimalOf(exp) * double(LYJsonText::integerText(repeat).toLongLong()) / 100.0;
    return QString::number(std::isfinite(price) ? price : 0.0, 'g', 6);
}

void InkeRecordWriter::write(const InkeMessage &message) const
{
    // The writers call the sink unchecked, and calling an empty std::function throws.
    if (!m_sink)
        return;
    message.visit([this](const auto &object, const auto &userId) {
        const auto typeValue = object.value(QLatin1String("tp"));
        const QString type = typeValue.isString() ? typeValue.toString() : QString();
        if (type == QLatin1String("sys"))
            writeEntry(object);
        else if (type == QLatin1String("pub"))
            writePublic(object, userId);
        else if (type == QLatin1String("cv"))
            writeLine(object);
    });
}

template <typename Object>
void InkeRecordWriter::writeEntry(const Object &m) const
{
    const QString notice = LYJsonText::text(m, "c");
    // The plain line goes out before the entry record, so the host receives them in that order.
    m_sink(notice, DanMuText);
    LYDanMuData d = baseData("3");
    d.name = entrantOf(notice);
    d.hasNobleSymbol = true;
    d.nobleSymbol = m_entrySymbol;
    m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
}

template <typename Object, typename Value>
void InkeRecordWriter::writePublic(const Object &m, const Value &userId) const
{
    const auto from = objectOf(m, "from");
    const auto gift = m.value(QLatin1String("gift"));
    // The same test picks the record type here and the branch below, so the two have to stay in
    // step. A "gift" that is not an object makes a chat record.
    LYDanMuData d = baseData(gift.isObject() ? "2" : "1");
    d.id = LYJsonText::integerText(LYJsonText::qtValue(userId));
    d.name = LYJsonText::text(from, "nic");
    d.level = LYJsonText::text(from, "lvl");
    if (!gift.isObject()) {
        d.message = LYJsonText::text(m, "c");
        m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
        return;
    }
    const auto g = gift.toObject();
    // Read once, so that the count and the price rest on the same value.
    const QJsonValue repeat = LYJsonText::qtValue(g.value(QLatin1String("repeat")));
    d.message = LYJsonText::text(m, "ec");
    d.giftType = QStringLiteral("1");
    d.giftName = LYJsonText::text(g, "name");
    d.giftId = LYJsonText::integerText(LYJsonText::qtValue(g.value(QLatin1String("id"))));
    d.giftCount = LYJsonText::integerText(repeat);
    d.giftPrice = priceText(LYJsonText::qtValue(g.value(QLatin1String("exp"))), repeat);
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

template <typename Object>
void InkeRecordWriter::writeLine(const Object &m) const
{
    m_sink(LYJsonText::text(objectOf(m, "from"), "nic") + QStringLiteral(" : ") + LYJsonText::text(m, "c"), DanMuText);
}

} // namespace Rara
