#include "LYJsonView.h"

#include "LYJsonKeySet.h"
#include "LYJsonText.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The code unit of the four hex digits at p; -1 when they are none.
int escapedUnit(const char *p)
{
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = LYJsonText::hexDigit(p[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Bytes of the UTF-8 sequence at p (before end) when it is a well-formed
// character other than a noncharacter; 0 otherwise.
int utf8Length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char b = *p;
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    // Noncharacters are left to Qt's parser: U+FDD0..U+FDEF and the last two
    // of every plane.
    if (length == 3 && b == 0xEF && ((p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF) || (p[1] == 0xBF && p[2] >= 0xBE)))
        return 0;
    if (length == 4 && (p[1] & 0x0F) == 0x0F && p[2] == 0xBF && p[3] >= 0xBE)
        return 0;
    return length;
}

// Whether a member's key (UTF-8, checked by read()) names the characters of
// a Latin-1 key, as Qt's objects compare them: a key beyond ASCII is looked
// up by its characters, not by its bytes.
bool sameKey(const char *utf8, int size, QLatin1String key)
{
    if (size < key.size() || size > 2 * key.size())
        return false;
    const uchar *u = reinterpret_cast<const uchar *>(utf8);
    const uchar *const end = u + size;
    for (const char k : key) {
        const uchar c = uchar(k);
        if (c < 0x80) {
            if (u == end || *u != c)
                return false;
            ++u;
        } else {
            if (end - u < 2 || u[0] != (0xC0 | c >> 6) || u[1] != (0x80 | (c & 0x3F)))
                return false;
            u += 2;
        }
    }
    return u == end;
}

} // namespace

class LYJsonView::Reader
{
public:
    Reader(LYJsonView &view, const char *text, int size) : m_view(view), m_p(text), m_at(0), m_size(size) {}

    bool readDocument()
    {
        skipBlanks();
        if (m_at >= m_size || m_p[m_at] != '{' || !readValue(-1, -1, 0))
            return false;
        skipBlanks();
        return m_at == m_size;
    }

private:
    void skipBlanks()
    {
        while (m_at < m_size && isBlank(m_p[m_at]))
            ++m_at;
    }

    int addNode(Type type, int keyBegin, int keyEnd)
    {
        Node node;
        node.type = type;
        node.begin = m_at;
        node.end = m_at;
        node.keyBegin = keyBegin;
        node.keyEnd = keyEnd;
        node.next = 0;
        node.count = 0;
        m_view.m_nodes.append(node);
        return m_view.m_nodes.size() - 1;
    }

    // A string at m_at (its opening quote); *escaped tells whether it has
    // escapes. Leaves m_at after the closing quote.
    bool readString(bool *escaped)
    {
        const unsigned char *const p = reinterpret_cast<const unsigned char *>(m_p);
        const unsigned char *const end = p + m_size;
        int at = m_at + 1;
        *escaped = false;
        while (at < m_size) {
            const unsigned char c = p[at];
            if (c == '"') {
                m_at = at + 1;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80) {
                if (c == '\\') {
                    *escaped = true;
                    if (at + 1 >= m_size)
                        return false;
                    switch (p[at + 1]) {
                    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                        at += 2;
                        break;
                    case 'u': {
                        if (m_size - at < 6)
                            return false;
                        const int unit = escapedUnit(m_p + at + 2);
                        if (unit < 0 || (unit >= 0xD800 && unit <= 0xDFFF))
                            return false;
                        at += 6;
                        break;
                    }
                    default:
                        return false;
                    }
                    continue;
                }
                ++at;
                continue;
            }
            const int length = utf8Length(p + at, end);
            if (!length)
                return false;
            at += length;
        }
        return false;
    }

    // A member's key at m_at (its opening quote), read as a string without
    // escapes: the view leaves keys with escapes to Qt's parser. *beyondAscii
    // tells whether it has a character beyond ASCII. Leaves m_at after the
    // closing quote.
    bool readKey(bool *beyondAscii)
    {
        const unsigned char *const p = reinterpret_cast<const unsigned char *>(m_p);
        const unsigned char *const end = p + m_size;
        bool wide = false;
        int at = m_at + 1;
        while (at < m_size) {
            const unsigned char c = p[at];
            if (c == '"') {
                m_at = at + 1;
                *beyondAscii = wide;
                return true;
            }
            if (c < 0x80) {
                if (c < 0x20 || c == '\\')
                    return false;
                ++at;
                continue;
            }
            const int length = utf8Length(p + at, end);
            if (!length)
                return false;
            wide = true;
            at += length;
        }
        return false;
    }

    bool readNumber(Type *type)
    {
        int at = m_at;
        if (at < m_size && m_p[at] == '-')
            ++at;
        const int digitsFrom = at;
        if (at < m_size && m_p[at] == '0') {
            ++at;
        } else {
            while (at < m_size && isDigit(m_p[at]))
                ++at;
        }
        int digits = at - digitsFrom;
        if (digits == 0)
            return false;
        *type = Integer;
        if (at < m_size && m_p[at] == '.') {
            const int fractionFrom = ++at;
            while (at < m_size && isDigit(m_p[at]))
                ++at;
            if (at == fractionFrom)
                return false;
            digits += at - fractionFrom;
            *type = Decimal;
        }
        // Exponents and long numbers are left to Qt's parser.
        if (digits > 18 || (at < m_size && (m_p[at] == 'e' || m_p[at] == 'E')))
            return false;
        m_at = at;
        return true;
    }

    bool readLiteral(const char *word, int size)
    {
        if (m_size - m_at < size || memcmp(m_p + m_at, word, size_t(size)) != 0)
            return false;
        m_at += size;
        return true;
    }

    // The value at m_at (blanks skipped), a member when keyBegin >= 0.
    bool readValue(int keyBegin, int keyEnd, int depth)
    {
        if (m_at >= m_size)
            return false;
        const char c = m_p[m_at];
        if (c == '{' || c == '[') {
            if (depth >= kMaxDepth)
                return false;
            const int index = addNode(c == '{' ? ObjectType : ArrayType, keyBegin, keyEnd);
            if (c == '{')
                m_keys.openObject();
            if (!readItems(index, depth + 1, c == '{' ? '}' : ']'))
                return false;
            if (c == '{')
                m_keys.closeObject();
            Node &node = m_view.m_nodes[index];
            node.end = m_at;
            node.next = m_view.m_nodes.size();
            return true;
        }
        Type type;
        const int begin = m_at;
        bool ok;
        if (c == '"') {
            bool escaped;
            ok = readString(&escaped);
            type = escaped ? EscapedString : String;
        } else if (c == '-' || isDigit(c)) {
            ok = readNumber(&type);
        } else if (c == 't') {
            ok = readLiteral("true", 4);
            type = True;
        } else if (c == 'f') {
            ok = readLiteral("false", 5);
            type = False;
        } else if (c == 'n') {
            ok = readLiteral("null", 4);
            type = Null;
        } else {
            return false;
        }
        if (!ok)
            return false;
        const int index = addNode(type, keyBegin, keyEnd);
        Node &node = m_view.m_nodes[index];
        node.begin = type == String || type == EscapedString ? begin + 1 : begin;
        node.end = type == String || type == EscapedString ? m_at - 1 : m_at;
        node.next = index + 1;
        return true;
    }

    // A member of the object being read: its key, a colon and its value.
    bool readMember(int depth)
    {
        if (m_at >= m_size || m_p[m_at] != '"')
            return false;
        bool beyondAscii;
        const int keyBegin = m_at + 1;
        if (!readKey(&beyondAscii))
            return false;
        const int keyEnd = m_at - 1;
        // The key holds no control byte and no escape, so only a character
        // beyond ASCII (a U+FFFD) can make refusedKey() refuse it: a key of
        // ASCII, which nearly every key is, is spared the call.
        if ((beyondAscii && LYJsonText::refusedKey(m_p + keyBegin, keyEnd - keyBegin))
            || !m_keys.insert(m_p + keyBegin, keyEnd - keyBegin)) {
            m_view.m_keyRefused = true;
            return false;
        }
        skipBlanks();
        if (m_at >= m_size || m_p[m_at] != ':')
            return false;
        ++m_at;
        skipBlanks();
        return readValue(keyBegin, keyEnd, depth);
    }

    // The members (close '}') or elements (close ']') of the object or array
    // at m_at, node index.
    bool readItems(int index, int depth, char close)
    {
        ++m_at; // { or [
        skipBlanks();
        if (m_at < m_size && m_p[m_at] == close) {
            ++m_at;
            return true;
        }
        for (;;) {
            if (!(close == '}' ? readMember(depth) : readValue(-1, -1, depth)))
                return false;
            ++m_view.m_nodes[index].count;
            skipBlanks();
            if (m_at < m_size && m_p[m_at] == ',') {
                ++m_at;
                skipBlanks();
                continue;
            }
            if (m_at < m_size && m_p[m_at] == close) {
                ++m_at;
                return true;
            }
            return false;
        }
    }

    LYJsonView &m_view;
    // The keys of the objects being read, to refuse one named twice.
    LYJsonKeySet m_keys;
    const char *m_p;
    int m_at;
    int m_size;
};

bool LYJsonView::read(const QByteArray &json)
{
    m_kept = json;
    return read(m_kept.constData(), m_kept.size());
}

bool LYJsonView::read(const char *json, int size)
{
    if (json != m_kept.constData())
        m_kept.clear();
    m_nodes.clear();
    m_keyRefused = false;
    m_text = json;
    if (!json || size <= 0)
        return false;
    Reader reader(*this, json, size);
    if (reader.readDocument())
        return true;
    m_nodes.clear();
    return false;
}

QJsonObject LYJsonView::toQtObject() const
{
    return object().toQtObject();
}

bool LYJsonView::parsedByQt(const char *json, int size, QJsonObject *out) const
{
    // The view compares keys without escapes byte for byte, as they stand,
    // so a key it found twice is twice in Qt's eyes as well; a key it
    // refused alone parseObject refuses too.
    if (m_keyRefused)
        return false;
    return LYJsonText::parseObject(json, size, out);
}

int LYJsonView::memberIndex(int object, QLatin1String key) const
{
    const Node &parent = m_nodes[object];
    // The text's keys have no escapes, so an ASCII name is the same key as
    // one of the same bytes. Names beyond ASCII are compared by their
    // characters, as Qt's objects compare them.
    uchar bits = 0;
    for (const char c : key)
        bits |= uchar(c);
    if (bits < 0x80) {
        const int size = key.size();
        for (int i = object + 1; i < parent.next; i = m_nodes[i].next) {
            const Node &member = m_nodes[i];
            if (member.keyEnd - member.keyBegin == size
                && memcmp(m_text + member.keyBegin, key.data(), size_t(size)) == 0)
                return i;
        }
        return -1;
    }
    for (int i = object + 1; i < parent.next; i = m_nodes[i].next) {
        const Node &member = m_nodes[i];
        if (sameKey(m_text + member.keyBegin, member.keyEnd - member.keyBegin, key))
            return i;
    }
    return -1;
}

// Value

int LYJsonView::Value::type() const
{
    return m_view ? m_view->node(m_index).type : -1;
}

QString LYJsonView::Value::toString() const
{
    if (!isString())
        return QString();
    const Node &n = m_view->node(m_index);
    const char *p = m_view->m_text + n.begin;
    const int size = n.end - n.begin;
    if (n.type == String)
        return QString::fromUtf8(p, size);
    return LYJsonText::unescaped(p, size);
}

double LYJsonView::Value::toDouble(double defaultValue) const
{
    if (!isDouble())
        return defaultValue;
    const Node &n = m_view->node(m_index);
    if (n.type == Decimal) {
        const double d = QByteArray::fromRawData(m_view->m_text + n.begin, n.end - n.begin).toDouble();
        // Qt's parser keeps a whole number as an integer, so "-0.0" reads as
        // 0, not as -0.
        return d == 0 ? 0.0 : d;
    }
    return double(wholeNumber());
}

qint64 LYJsonView::Value::wholeNumber() const
{
    // As Qt's parser: a whole number as a 64-bit integer (read() took at
    // most 18 digits).
    const Node &n = m_view->node(m_index);
    const char *p = m_view->m_text + n.begin;
    const int size = n.end - n.begin;
    const bool negative = *p == '-';
    qint64 whole = 0;
    for (int i = negative ? 1 : 0; i < size; ++i)
        whole = whole * 10 + (p[i] - '0');
    return negative ? -whole : whole;
}

bool LYJsonView::Value::toBool(bool defaultValue) const
{
    return isBool() ? type() == True : defaultValue;
}

LYJsonView::Object LYJsonView::Value::toObject() const
{
    return isObject() ? Object(m_view, m_index) : Object();
}

LYJsonView::Array LYJsonView::Value::toArray() const
{
    return isArray() ? Array(m_view, m_index) : Array();
}

QJsonValue LYJsonView::Value::toJsonValue() const
{
    switch (type()) {
    case Null: return QJsonValue(QJsonValue::Null);
    case False: return QJsonValue(false);
    case True: return QJsonValue(true);
    case Integer: return QJsonValue(wholeNumber());
    case Decimal: return QJsonValue(toDouble());
    case String:
    case EscapedString: return QJsonValue(toString());
    case ObjectType:
    case ArrayType: {
        const Node &n = m_view->node(m_index);
        // Wrapped, so that an array is a document's member as well.
        const QByteArray json = "{\"v\":" + QByteArray(m_view->m_text + n.begin, n.end - n.begin) + '}';
        return QJsonDocument::fromJson(json).object().value(QLatin1String("v"));
    }
    default: return QJsonValue(QJsonValue::Undefined);
    }
}

// Object

LYJsonView::Value LYJsonView::Object::value(QLatin1String key) const
{
    if (!m_view)
        return Value();
    const int index = m_view->memberIndex(m_index, key);
    return index < 0 ? Value() : Value(m_view, index);
}

QJsonObject LYJsonView::Object::toQtObject() const
{
    if (!m_view)
        return QJsonObject();
    const Node &n = m_view->node(m_index);
    return QJsonDocument::fromJson(QByteArray::fromRawData(m_view->m_text + n.begin, n.end - n.begin)).object();
}

int LYJsonView::Object::size() const
{
    return m_view ? m_view->node(m_index).count : 0;
}

// Array

int LYJsonView::Array::size() const
{
    return m_view ? m_view->node(m_index).count : 0;
}

LYJsonView::Value LYJsonView::Array::at(int i) const
{
    if (i < 0 || i >= size())
        return Value();
    int index = m_index + 1;
    while (i-- > 0)
        index = m_view->node(index).next;
    return Value(m_view, index);
}

LYJsonView::Array::const_iterator &LYJsonView::Array::const_iterator::operator++()
{
    m_index = m_view->node(m_index).next;
    return *this;
}

LYJsonView::Array::const_iterator LYJsonView::Array::begin() const
{
    return m_view ? const_iterator(m_view, m_index + 1) : const_iterator(nullptr, 0);
}

LYJsonView::Array::const_iterator LYJsonView::Array::end() const
{
    return m_view ? const_iterator(m_view, m_view->node(m_index).next) : const_iterator(nullptr, 0);
}

namespace LYJsonText {

QString text(const LYJsonView::Value &value, int significantDigits)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return QString();
    return text(value.toJsonValue(), significantDigits);
}

qint64 integer(const LYJsonView::Value &value)
{
    return value.isString() || value.isDouble() ? integer(value.toJsonValue()) : 0;
}

double number(const LYJsonView::Value &value)
{
    return value.isString() || value.isDouble() ? number(value.toJsonValue()) : 0.0;
}

} // namespace LYJsonText
