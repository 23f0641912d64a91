#include "LongzhuPollReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <cmath>

namespace {

// Every whole number below this is exact in a double.
constexpr double kExactLimit = 9007199254740992.0;

QString encode(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString stringOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QString numberOf(const QJsonObject &object, const char *key)
{
    const QString text = LongzhuPollReply::integerText(object.value(QLatin1String(key)));
    return text.isEmpty() ? QStringLiteral("-1") : text;
}

// A gift id: a text as it stands, a whole number in decimal.
QString idOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : LongzhuPollReply::integerText(value);
}

LongzhuMessage messageOf(const QJsonObject &element)
{
    LongzhuMessage m;
    m.type = stringOf(element, "type");
    const QJsonObject msg = element.value(QLatin1String("msg")).toObject();
    m.itemType = idOf(msg, "itemType");
    m.number = numberOf(msg, "number");
    m.content = stringOf(msg, "content");
    m.seconds = LongzhuPollReply::secondsOf(stringOf(msg, "time"));
    const QJsonObject user = msg.value(QLatin1String("user")).toObject();
    m.username = stringOf(user, "username");
    m.avatar = stringOf(user, "avatar");
    m.uid = numberOf(user, "uid");
    m.newGrade = numberOf(user, "newGrade");
    return m;
}

} // namespace

QString LongzhuCursor::text() const
{
    return encode(from) + QLatin1Char('/') + encode(next);
}

LongzhuCursor LongzhuCursor::fromText(const QString &text)
{
    LongzhuCursor cursor;
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0 || text.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return cursor;
    cursor.from = QUrl::fromPercentEncoding(text.left(slash).toLatin1());
    cursor.next = QUrl::fromPercentEncoding(text.mid(slash + 1).toLatin1());
    return cursor;
}

QByteArray LongzhuPollReply::body(const QByteArray &reply)
{
    const int first = reply.indexOf('{');
    const int last = reply.lastIndexOf('}');
    if (first < 0 || last < first)
        return QByteArray();
    return reply.mid(first, last - first + 1);
}

qint64 LongzhuPollReply::secondsOf(const QString &time)
{
    const int open = time.indexOf(QLatin1Char('('));
    if (open < 0)
        return 0;
    const int plus = time.indexOf(QLatin1Char('+'), open + 1);
    if (plus < 0)
        return 0;
    bool ok = false;
    const qint64 ms = time.midRef(open + 1, plus - open - 1).toLongLong(&ok);
    return ok ? ms / 1000 : 0;
}

QString LongzhuPollReply::integerText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::fabs(d) < kExactLimit)
            return QString::number(qint64(d));
        return QString();
    }
    if (!value.isString())
        return QString();
    const QString text = value.toString().trimmed();
    const int digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Up to 15 digits: still exact, as for numbers.
    if (text.size() == digitsFrom || text.size() - digitsFrom > 15)
        return QString();
    for (int i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return QString();
    }
    return text;
}

LongzhuPollReply LongzhuPollReply::decode(const QByteArray &reply)
{
    LongzhuPollReply decoded;
    const QJsonDocument doc = QJsonDocument::fromJson(body(reply));
    if (!doc.isObject())
        return decoded;
    decoded.readable = true;
    const QJsonObject object = doc.object();
    decoded.from = integerText(object.value(QLatin1String("from")));
    decoded.next = integerText(object.value(QLatin1String("next")));
    const QJsonArray msgs = object.value(QLatin1String("msgs")).toArray();
    decoded.messages.reserve(msgs.size());
    for (const QJsonValue &element : msgs) {
        // An element that is no object has no type: it is dropped anyway.
        if (element.isObject())
            decoded.messages.append(messageOf(element.toObject()));
    }
    return decoded;
}

LongzhuCursor LongzhuPollReply::advance(const LongzhuCursor &current) const
{
    LongzhuCursor cursor = current;
    if (!readable)
        return cursor;
    if (!from.isEmpty())
        cursor.from = from;
    if (!next.isEmpty())
        cursor.next = next;
    return cursor;
}
