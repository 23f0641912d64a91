#include "LongzhuPollReply.h"

#include "LYJsonText.h"
#include "LYJsonView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>


namespace {

QString encode(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Messages are read from a view of their text or, for the forms the view
// leaves to Qt's parser, from a QJsonObject: the same code for both.
template <typename Object>
QString stringOf(const Object &object, const char *key)
{
    const auto value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

template <typename Object>
QString numberOf(const Object &object, const char *key)
{
    return LYJsonText::integerText(LYJsonText::qtValue(object.value(QLatin1String(key))),
                                   LongzhuPollReply::integerRule());
}

// A gift id: a text as it stands, a whole number in decimal.
template <typename Object>
QString idOf(const Object &object, const char *key)
{
    const auto value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : LongzhuPollReply::integerText(LYJsonText::qtValue(value));
}

template <typename Object>
LongzhuMessage messageOf(const Object &element)
{
    LongzhuMessage m;
    m.type = stringOf(element, "type");
    const auto msg = element.value(QLatin1String("msg")).toObject();
    m.itemType = idOf(msg, "itemType");
    m.number = numberOf(msg, "number");
    m.content = stringOf(msg, "content");
    m.seconds = LongzhuPollReply::secondsOf(stringOf(msg, "time"));
    const auto user = msg.value(QLatin1String("user")).toObject();
    m.username = stringOf(user, "username");
    m.avatar = stringOf(user, "avatar");
    m.uid = numberOf(user, "uid");
    m.newGrade = numberOf(user, "newGrade");
    return m;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int skipBlanks(const char *p, int n, int i)
{
    while (i < n && isBlank(p[i]))
        ++i;
    return i;
}

// The end (one past) of the JSON value that starts at p[i], or -1 when the
// text ends inside it. Only its extent is found here: strings with their
// escapes, nested objects and arrays by depth, a scalar up to the next
// delimiter; the parser judges the contents. No recursion, whatever the
// depth.
int valueEnd(const char *p, int n, int i)
{
    if (i >= n)
        return -1;
    if (p[i] == '"') {
        for (++i; i < n; ++i) {
            if (p[i] == '\\')
                ++i;
            else if (p[i] == '"')
                return i + 1;
        }
        return -1;
    }
    if (p[i] == '{' || p[i] == '[') {
        int depth = 0;
        bool inString = false;
        for (; i < n; ++i) {
            const char c = p[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return -1;
    }
    const int start = i;
    while (i < n && !isBlank(p[i]) && p[i] != ',' && p[i] != '}' && p[i] != ']')
        ++i;
    return i > start ? i : -1;
}

// One member of the reply's outer object: its key (escapes undone) and its
// value's text.
struct Member
{
    QByteArray key;
    QByteArray value;
};

QByteArray keyText(const char *quoted, int size)
{
    const QByteArray raw = QByteArray::fromRawData(quoted + 1, size - 2);
    if (!raw.contains('\\'))
        return QByteArray(raw.constData(), raw.size());
    const QJsonArray decoded = LYJsonText::readArray("[" + QByteArray(quoted, size) + "]");
    return decoded.isEmpty() ? QByteArray() : decoded.first().toString().toUtf8();
}

// The members of the one object that makes up the text, in order. Only this
// outer level is taken apart here, so that a message the parser refuses
// cannot cost the rest of the reply; false when the text is no object or
// names a key twice at this level.
bool membersOf(const char *p, int n, QVector<Member> *members)
{
    int i = skipBlanks(p, n, 0);
    if (i >= n || p[i] != '{')
        return false;
    i = skipBlanks(p, n, i + 1);
    if (i < n && p[i] == '}')
        return skipBlanks(p, n, i + 1) == n;
    for (;;) {
        if (i >= n || p[i] != '"')
            return false;
        const int keyEnd = valueEnd(p, n, i);
        if (keyEnd < 0)
            return false;
        Member member;
        member.key = keyText(p + i, keyEnd - i);
        for (const Member &seen : qAsConst(*members)) {
            if (seen.key == member.key)
                return false;
        }
        i = skipBlanks(p, n, keyEnd);
        if (i >= n || p[i] != ':')
            return false;
        i = skipBlanks(p, n, i + 1);
        const int end = valueEnd(p, n, i);
        if (end < 0)
            return false;
        member.value = QByteArray(p + i, end - i);
        members->append(member);
        i = skipBlanks(p, n, end);
        if (i < n && p[i] == ',') {
            i = skipBlanks(p, n, i + 1);
            continue;
        }
        if (i < n && p[i] == '}')
            return skipBlanks(p, n, i + 1) == n;
        return false;
    }
}

// A number, text or literal member value; Undefined for objects, arrays and
// what the parser refuses.
QJsonValue scalarOf(const QByteArray &value)
{
    if (value.isEmpty() || value.at(0) == '{' || value.at(0) == '[')
        return QJsonValue(QJsonValue::Undefined);
    const QJsonDocument doc = LYJsonText::read("[" + value + "]");
    return doc.isArray() && doc.array().size() == 1 ? doc.array().first() : QJsonValue(QJsonValue::Undefined);
}

// Each element of an array's text, in order; nothing for what is no array.
// An element whose extent cannot be found ends the walk.
template<typename Sink>
void forEachElement(const QByteArray &array, Sink sink)
{
    const char *p = array.constData();
    const int n = array.size();
    if (n == 0 || p[0] != '[')
        return;
    int i = skipBlanks(p, n, 1);
    while (i < n && p[i] != ']') {
        const int end = valueEnd(p, n, i);
        if (end < 0)
            return;
        sink(p + i, end - i);
        i = skipBlanks(p, n, end);
        if (i < n && p[i] == ',')
            i = skipBlanks(p, n, i + 1);
        else if (i >= n || p[i] != ']')
            return;
    }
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

LYJsonText::IntegerRule LongzhuPollReply::integerRule()
{
    LYJsonText::IntegerRule rule;
    rule.fraction = LYJsonText::IntegerRule::Fraction::Refused;
    rule.text = LYJsonText::IntegerRule::Text::KeptDigits;
    // Up to 15 digits: still exact, as for numbers.
    rule.maxDigits = 15;
    return rule;
}

QString LongzhuPollReply::integerText(const QJsonValue &value)
{
    return LYJsonText::integerText(value, integerRule(), QString());
}

LongzhuPollReply LongzhuPollReply::decode(const QByteArray &reply)
{
    LongzhuPollReply decoded;
    const QByteArray text = body(reply);
    QVector<Member> members;
    if (!membersOf(text.constData(), text.size(), &members))
        return decoded;
    decoded.readable = true;
    for (const Member &member : members) {
        if (member.key == "from") {
            decoded.from = integerText(scalarOf(member.value));
        } else if (member.key == "next") {
            decoded.next = integerText(scalarOf(member.value));
        } else if (member.key == "msgs") {
            // Each message on its own: one the parser refuses (a key named
            // twice, say) is lost alone, and the cursor still moves on.
            forEachElement(member.value, [&decoded](const char *element, int size) {
                LYJsonView::withObject(element, size, [&decoded](const auto &message) {
                    decoded.messages.append(messageOf(message));
                });
            });
        }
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
