/*
 * Sorts one JSON record of the chat page by its "type" and passes the resulting text to the sink
 * with a kind number. Connection types are tested first, so they go out whether or not a chat is
 * open; chat, gift and entry records sit behind the chatOpen test. Gifts are priced from the table
 * last given to setPrices, and the calls to the sink run inside write(), on its caller's thread.
 */
#include "HuyaRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYTranslation.h"

#include <QJsonObject>

namespace Rara {

namespace {

QString member(const QJsonObject &object, const char *key)
{
    // A value that is missing or not a string reads as empty, so a "count" sent as a JSON number
    // would price its gift at 0.
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

HuyaRecordWriter::HuyaRecordWriter(Sink sink, PricesMissing pricesMissing)
    : m_sink(std::move(sink))
    , m_pricesMissing(std::move(pricesMissing))
    , m_intoRoom(LYTranslation::instance()->getTranlation(QStringLiteral("LYIntoRoom")))
{
}

// A price of 250 and a count of "3" give 250 x 3 / 100 = "7.5". Six significant digits are kept,
// so 1234567 comes out as "1.23457e+06".
QString HuyaRecordWriter::giftValue(double price, const QString &count)
{
    bool ok = false;
    const qlonglong n = count.toLongLong(&ok);
    const double value = price * double(ok ? n : 0) / 100.0;
    // A zero price with a negative count yields -0.0, which would print as "-0"; the comparison
    // turns it into plain 0.
    return QString::number(value == 0.0 ? 0.0 : value, 'g', 6);
}

bool HuyaRecordWriter::write(const QByteArray &pageRecord, bool chatOpen) const
{
    QJsonObject object;
    if (!m_sink || !LYJsonText::parseObject(pageRecord.constData(), pageRecord.size(), &object))
        return false;
    const QString type = member(object, "type");
    if (type == QLatin1String("connectServermsg")) {
        m_sink(LYDanMuStatusText::prepareServer(), DanMuStatus);
    } else if (type == QLatin1String("connectSuccessmsg")) {
        m_sink(LYDanMuStatusText::connected(), DanMuStatus);
    } else if (type == QLatin1String("disconnectServermsg")) {
        m_sink(LYDanMuStatusText::left(), DanMuStatus);
    } else if (type == QLatin1String("connectFailmsg")) {
        m_sink(LYDanMuStatusText::connectFailed(), DanMuStatus);
    } else if (!chatOpen) {
        return false;
    } else if (type == QLatin1String("chatmsg")) {
        LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("1"), platformWord());
        d.id = member(object, "uid");
        d.name = member(object, "text");
        d.message = member(object, "data");
        m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
    } else if (type == QLatin1String("giftmsg")) {
        LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("2"), platformWord());
        d.id = member(object, "uid");
        d.name = member(object, "text");
        d.giftType = QStringLiteral("1");
        d.giftName = member(object, "data");
        d.giftCount = member(object, "count");
        // Asked before the lookup, so prices set during this call already count for this gift.
        if (m_prices.isEmpty() && m_pricesMissing)
            m_pricesMissing();
        d.giftPrice = giftValue(m_prices.price(d.giftName), d.giftCount);
        m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
    } else if (type == QLatin1String("inmsg")) {
        const QString name = member(object, "text");
        // One entry makes two sink calls, the text line first and then the record.
        m_sink(name + m_intoRoom, DanMuText);
        LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("3"), platformWord());
        d.name = name;
        d.hasNobleSymbol = true;
        d.nobleSymbol = member(object, "data");
        m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
    } else {
        return false;
    }
    return true;
}

} // namespace Rara
