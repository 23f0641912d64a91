/*
 * Parses one posted message at a time and turns it into text for the sinks. write picks a handler
 * by the numeric sid; the handlers pull members out through tolerant helpers, so a missing or
 * mistyped member becomes an empty text, "-1" or 0 instead of stopping the record. Viewer and
 * follower counts are the only state kept between messages, because one message may carry just one
 * of them. Chat, gift and entry records are built afresh each time and handed to the sink before
 * write returns.
 */
#include "WyccRecordWriter.h"

#include "LYDanMuRecord.h"
#include "LYJsonText.h"
#include "LYSessionLog.h"
#include "LYTranslation.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace Rara {

namespace {

// A number is not converted: any member that is not a string gives an empty text.
QString stringOf(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A JSON number as a whole number in decimal (truncated; up to 2^53), or
// the decimal text of a 64-bit integer, as the page writes one that a
// double cannot hold, exactly; "-1" when the member is missing or neither.
QString integerOf(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isString()) {
        const QString text = v.toString();
        bool ok = false;
        // Negative texts need the signed parse; the others use the unsigned one, which reaches
        // 18446744073709551615. The digit tests refuse what Qt's parser would let through, such as
        // "+5" or " 5", and going through the number drops leading zeros, so "007" gives "7".
        if (text.startsWith(QLatin1Char('-'))) {
            const qlonglong n = text.toLongLong(&ok);
            return ok && text.size() > 1 && text.at(1).isDigit() ? QString::number(n) : QStringLiteral("-1");
        }
        const qulonglong n = text.toULongLong(&ok);
        return ok && !text.isEmpty() && text.at(0).isDigit() ? QString::number(n) : QStringLiteral("-1");
    }
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return QStringLiteral("-1");
    return QString::number(LYJsonText::integer(v));
}

// A member counted into a sum: numbers only, anything else 0.
qint64 countOf(const QJsonObject &object, const char *key)
{
    // Unlike integerOf, a count sent as decimal text is not read here and adds 0.
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isDouble() ? LYJsonText::integer(v) : 0;
}

QJsonObject objectOf(const QJsonObject &object, const char *key)
{
    // A missing member or another type gives an empty object, so look-ups can be chained without
    // checks between them.
    return object.value(QLatin1String(key)).toObject();
}

} // namespace

// The record sink must be callable, as it is called unchecked; the figures sink and the gift
// look-up may be empty. The entry text is translated once here and kept for the writer's life.
WyccRecordWriter::WyccRecordWriter(const QString &recordPlatform, Sink sink, FiguresSink figures, GiftLookup gifts)
    : m_platform(recordPlatform)
    , m_sink(std::move(sink))
    , m_figures(std::move(figures))
    , m_gifts(std::move(gifts))
    , m_intoRoom(LYTranslation::instance()->getTranlation(QStringLiteral("LYIntoRoom")))
{
}

void WyccRecordWriter::resetFigures()
{
    // Only the stored values change; the figures sink is not told.
    m_online = m_attention = QStringLiteral("0");
}

bool WyccRecordWriter::write(const QByteArray &posted)
{
    // Progress notes are plain words: not worth a parse.
    if (!posted.startsWith('{'))
        return false;
    QJsonObject message;
    if (!LYJsonText::parseObject(posted.constData(), posted.size(), &message))
        return false;
    const QJsonValue sidValue = message.value(QLatin1String("sid"));
    // A sid sent as text, such as "515", is refused too.
    if (!sidValue.isDouble())
        return false;
    const qint64 sid = LYJsonText::integer(sidValue);
    const QJsonObject object = objectOf(message, "object");
    switch (sid) {
    case 6144:
    case 40962:
        figures(object);
        break;
    case 512:
        entries(object);
        break;
    case 515:
        chat(object);
        break;
    case 41016:
        gift(objectOf(object, "data"));
        break;
    case 41159: {
        QJsonValue list = object.value(QLatin1String("bc_list"));
        // A top-level list wins even when it is empty; the nested one is read only if the first is
        // no array. If neither is, toArray gives an empty list and the loop does nothing.
        if (!list.isArray())
            list = objectOf(object, "data").value(QLatin1String("bc_list"));
        for (const QJsonValue &item : list.toArray())
            gift(item.toObject());
        break;
    }
    default:
        break;
    }
    // True means the message was understood, not that it gave a record: an unknown sid also ends
    // here.
    return true;
}

void WyccRecordWriter::figures(const QJsonObject &object)
{
    // Only viewer-count pushes carry "usercount" and only the follow reply
    // "follower_num"; the other messages of these sids keep both.
    const QString online = integerOf(object, "usercount");
    const QString attention = integerOf(object, "follower_num");
    if (online != QLatin1String("-1"))
        m_online = online;
    if (attention != QLatin1String("-1"))
        m_attention = attention;
    // Sends both figures even if only one came. After a usercount of 120, a message with
    // follower_num 45 sends 45 followers and still 120 viewers.
    if (m_figures)
        m_figures(LYDanMuRecord::writeRoomInfo(m_attention, m_online, QStringLiteral("0"), QStringLiteral("1")));
}

void WyccRecordWriter::entries(const QJsonObject &object)
{
    const QJsonArray list = objectOf(object, "data").value(QLatin1String("msg_list")).toArray();
    for (const QJsonValue &item : list) {
        const QJsonObject entry = item.toObject();
        // For example noble 2, protect 0 and wealth 5 give an entry record with noble "7"; all
        // three at 0 give the plain text line.
        const qint64 sum = countOf(entry, "noble") + countOf(entry, "protect") + countOf(entry, "wealth");
        const QString name = stringOf(entry, "name");
        if (sum > 0) {
            LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("3"), m_platform);
            d.noble = QString::number(sum);
            d.name = name;
            m_sink(LYDanMuRecord::write(LYDanMuRecord::joinBarrage(), d), DanMuJoin);
        } else {
            m_sink(name + m_intoRoom, DanMuText);
        }
    }
}

void WyccRecordWriter::chat(const QJsonObject &object)
{
    const QJsonArray msg = object.value(QLatin1String("msg")).toArray();
    // Also true when "msg" is missing or is not an array.
    if (msg.isEmpty()) {
        LY_SLOG << "danmu waring!  a chat message without text";
        return;
    }
    const QJsonObject first = msg.first().toObject();
    // The sender's map is nested in the message under "7", while the text sits beside it under
    // "4".
    const QJsonObject user = objectOf(first, "7");
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("1"), m_platform);
    d.id = integerOf(user, "130");
    d.name = stringOf(user, "197");
    d.message = stringOf(first, "4");
    m_sink(LYDanMuRecord::write(LYDanMuRecord::barrage(), d), DanMuBarrage);
}

void WyccRecordWriter::gift(const QJsonObject &data)
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("2"), m_platform);
    d.name = stringOf(data, "fromnick");
    d.giftId = integerOf(data, "saleid");
    d.giftCount = integerOf(data, "num");
    d.giftType = QStringLiteral("0");
    // Only logged: the gift record still goes out, with "-1" as its id.
    if (d.giftId == QLatin1String("-1"))
        LY_SLOG << "a gift without a numeric sale id";
    const LYGiftEntry entry = m_gifts ? m_gifts(d.giftId) : LYGiftEntry();
    if (entry.inTable) {
        d.giftName = entry.name;
        d.giftIcon = entry.iconUrl;
        // Six significant digits without trailing zeros: 100 gives "100" and 0.1 gives "0.1", but
        // 1234567 gives "1.23457e+06". A price that is not a number leaves the field as newData
        // set it.
        if (entry.price.isDouble() && std::isfinite(entry.price.toDouble()))
            d.giftPrice = QString::number(entry.price.toDouble(), 'g', 6);
    }
    m_sink(LYDanMuRecord::write(LYDanMuRecord::giftBarrage(), d), DanMuGift);
}

} // namespace Rara
