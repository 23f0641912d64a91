/*
 * Both directions of MessagePack in memory. The writer appends to one growing buffer, choosing the
 * marker byte from the value's size and sending multi-byte numbers through be(). The reader walks
 * a byte array with a single cursor and recurses through value() for nested arrays and maps. A
 * failure at any depth makes every enclosing value Invalid, so read() yields either a complete
 * tree or nothing. The lookups on the finished tree compare keys as text through keyText().
 */
#include "LYMsgPack.h"

#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include <cstring>

namespace LYTest {

// Appends the low bytes of v, most significant first, as the format demands on any host:
// be(0x1234, 2) gives 0x12, 0x34. Higher bits are dropped, which is what lets integer() pass
// negative numbers cast to quint64.
void LYMsgPackWriter::be(quint64 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        m_data.append(char((v >> (8 * i)) & 0xff));
}

// Non-negative values use the unsigned forms and negative ones the signed, so 200 becomes 0xcc
// 0xc8 rather than int 16. The tests run from narrow to wide, and the first that fits wins.
void LYMsgPackWriter::integer(qint64 v)
{
    if (v >= 0) {
        if (v < 0x80) {
            m_data.append(char(v));
        } else if (v <= 0xff) {
            m_data.append(char(0xcc));
            be(quint64(v), 1);
        } else if (v <= 0xffff) {
            m_data.append(char(0xcd));
            be(quint64(v), 2);
        } else if (v <= 0xffffffffLL) {
            m_data.append(char(0xce));
            be(quint64(v), 4);
        } else {
            m_data.append(char(0xcf));
            be(quint64(v), 8);
        }
    } else if (v >= -32) {
        // The low byte of -32 to -1 is 0xe0 to 0xff, which is itself the negative fixint marker,
        // so no payload follows.
        m_data.append(char(v));
    } else if (v >= -128) {
        m_data.append(char(0xd0));
        be(quint64(v), 1);
    } else if (v >= -32768) {
        m_data.append(char(0xd1));
        be(quint64(v), 2);
    } else if (v >= -2147483648LL) {
        m_data.append(char(0xd2));
        be(quint64(v), 4);
    } else {
        m_data.append(char(0xd3));
        be(quint64(v), 8);
    }
}

void LYMsgPackWriter::float64(double v)
{
    quint64 bits;
    // Copies the bit pattern without a numeric conversion; be() then puts it in wire order.
    std::memcpy(&bits, &v, sizeof bits);
    m_data.append(char(0xcb));
    be(bits, 8);
}

void LYMsgPackWriter::string(const QString &s)
{
    // The header counts UTF-8 bytes, not QChars, so the text must be converted before its length
    // is taken.
    const QByteArray utf8 = s.toUtf8();
    const int n = utf8.size();
    if (n < 32) {
        m_data.append(char(0xa0 | n));
    } else if (n <= 0xff) {
        m_data.append(char(0xd9));
        be(quint64(n), 1);
    } else if (n <= 0xffff) {
        m_data.append(char(0xda));
        be(quint64(n), 2);
    } else {
        m_data.append(char(0xdb));
        be(quint64(n), 4);
    }
    m_data.append(utf8);
}

// Binary has no short form with the length inside the marker, so even an empty array takes two
// bytes, 0xc4 and 0x00.
void LYMsgPackWriter::binary(const QByteArray &b)
{
    const int n = b.size();
    if (n <= 0xff) {
        m_data.append(char(0xc4));
        be(quint64(n), 1);
    } else if (n <= 0xffff) {
        m_data.append(char(0xc5));
        be(quint64(n), 2);
    } else {
        m_data.append(char(0xc6));
        be(quint64(n), 4);
    }
    m_data.append(b);
}

// Writes only the header; the caller must follow it with exactly count values. Fifteen fits in the
// marker as 0x9f, while 16 needs 0xdc 0x00 0x10.
void LYMsgPackWriter::array(int count)
{
    if (count < 16) {
        m_data.append(char(0x90 | count));
    } else if (count <= 0xffff) {
        m_data.append(char(0xdc));
        be(quint64(count), 2);
    } else {
        m_data.append(char(0xdd));
        be(quint64(count), 4);
    }
}

void LYMsgPackWriter::map(int count)
{
    if (count < 16) {
        m_data.append(char(0x80 | count));
    } else if (count <= 0xffff) {
        m_data.append(char(0xde));
        be(quint64(count), 2);
    } else {
        m_data.append(char(0xdf));
        be(quint64(count), 4);
    }
}

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray &b)
        : m_b(b)
    {
    }

    int pos() const { return m_pos; }

    // Hands out a pointer into the buffer and moves the cursor, or leaves both untouched when
    // fewer than n bytes remain. Comparing n with the remainder, not m_pos + n with the size,
    // keeps a huge n from overflowing.
    bool take(int n, const uchar **out)
    {
        if (n < 0 || m_b.size() - m_pos < n)
            return false;
        *out = reinterpret_cast<const uchar *>(m_b.constData()) + m_pos;
        m_pos += n;
        return true;
    }

    bool uint(int n, quint64 *v)
    {
        const uchar *p;
        if (!take(n, &p))
            return false;
        *v = 0;
        for (int i = 0; i < n; ++i)
            *v = (*v << 8) | p[i];
        return true;
    }

    // Decodes the value at the cursor. The depth limit bounds the recursion on deeply nested
    // input; the top value is depth 0, so a value at depth 65 is refused.
    LYMsgPackValue value(int depth = 0)
    {
        LYMsgPackValue v;
        const uchar *p;
        if (depth > 64 || !take(1, &p))
            return v;
        const quint8 f = p[0];
        // Set before branching because str(), array() and map() receive v and fill in the rest,
        // keeping the format byte.
        v.format = f;
        quint64 n = 0;
        if (f <= 0x7f || f >= 0xe0) {
            v.type = LYMsgPackValue::Int;
            v.integer = f <= 0x7f ? f : qint64(qint8(f));
        } else if ((f & 0xf0) == 0x80) {
            return map(v, f & 0x0f, depth);
        } else if ((f & 0xf0) == 0x90) {
            return array(v, f & 0x0f, depth);
        } else if ((f & 0xe0) == 0xa0) {
            return str(v, f & 0x1f);
        } else {
            switch (f) {
            case 0xc0:
                v.type = LYMsgPackValue::Nil;
                break;
            case 0xc2:
            case 0xc3:
                v.type = LYMsgPackValue::Bool;
                v.boolean = f == 0xc3;
                break;
            case 0xc4: case 0xc5: case 0xc6: {
                // The marker's distance from 0xc4 gives the width of the length field: 1, 2 or 4
                // bytes. A length above the int range turns negative in the cast and take()
                // refuses it.
                if (!uint(1 << (f - 0xc4), &n) || !take(int(n), &p))
                    return LYMsgPackValue();
                v.type = LYMsgPackValue::Binary;
                v.bytes = QByteArray(reinterpret_cast<const char *>(p), int(n));
                break;
            }
            case 0xca: {
                if (!uint(4, &n))
                    return LYMsgPackValue();
                const quint32 bits = quint32(n);
                float x;
                std::memcpy(&x, &bits, 4);
                v.type = LYMsgPackValue::Float;
                v.number = x;
                break;
            }
            case 0xcb: {
                if (!uint(8, &n))
                    return LYMsgPackValue();
                double x;
                // uint() has already assembled the bits in host order, so they can be copied
                // straight into the double.
                std::memcpy(&x, &n, 8);
                v.type = LYMsgPackValue::Float;
                v.number = x;
                break;
            }
            case 0xcc: case 0xcd: case 0xce: case 0xcf:
                if (!uint(1 << (f - 0xcc), &n))
                    return LYMsgPackValue();
                v.type = LYMsgPackValue::Int;
                v.integer = qint64(n);
                break;
            case 0xd0: case 0xd1: case 0xd2: case 0xd3: {
                const int size = 1 << (f - 0xd0);
                if (!uint(size, &n))
                    return LYMsgPackValue();
                v.type = LYMsgPackValue::Int;
                const int shift = 64 - 8 * size;
                // Moves the value's sign bit to bit 63 and shifts back to extend it: for 0xd0
                // 0x80, shift is 56 and the result is -128.
                v.integer = qint64(n << shift) >> shift;
                break;
            }
            case 0xd9: case 0xda: case 0xdb:
                if (!uint(1 << (f - 0xd9), &n))
                    return LYMsgPackValue();
                return str(v, n);
            case 0xdc: case 0xdd:
                // Arrays and maps have no one-byte count, so the widths start at 2, not at 1 as
                // for strings.
                if (!uint(2 << (f - 0xdc), &n))
                    return LYMsgPackValue();
                return array(v, n, depth);
            case 0xde: case 0xdf:
                if (!uint(2 << (f - 0xde), &n))
                    return LYMsgPackValue();
                return map(v, n, depth);
            default:
                // Extension types and the unused 0xc1 end here, and a container holding one fails
                // with it.
                return LYMsgPackValue();
            }
        }
        return v;
    }

private:
    LYMsgPackValue str(LYMsgPackValue v, quint64 n)
    {
        const uchar *p;
        // Comparing as quint64 first ensures that the cast to int cannot wrap.
        if (n > quint64(m_b.size()) || !take(int(n), &p))
            return LYMsgPackValue();
        v.type = LYMsgPackValue::String;
        v.text = QString::fromUtf8(reinterpret_cast<const char *>(p), int(n));
        return v;
    }
    LYMsgPackValue array(LYMsgPackValue v, quint64 n, int depth)
    {
        // Each item takes at least one byte, so a count beyond the remaining bytes is refused
        // before any item is decoded.
        if (n > quint64(m_b.size() - m_pos))
            return LYMsgPackValue();
        v.type = LYMsgPackValue::Array;
        for (quint64 i = 0; i < n; ++i) {
            LYMsgPackValue item = value(depth + 1);
            if (!item.isValid())
                return LYMsgPackValue();
            v.items.append(item);
        }
        return v;
    }
    LYMsgPackValue map(LYMsgPackValue v, quint64 n, int depth)
    {
        if (n > quint64(m_b.size() - m_pos))
            return LYMsgPackValue();
        v.type = LYMsgPackValue::Map;
        for (quint64 i = 0; i < n; ++i) {
            LYMsgPackValue key = value(depth + 1);
            // A bad key leaves item Invalid without reading on, so the one check below covers both
            // halves of the pair.
            LYMsgPackValue item = key.isValid() ? value(depth + 1) : LYMsgPackValue();
            if (!item.isValid())
                return LYMsgPackValue();
            v.entries.append(qMakePair(key, item));
        }
        return v;
    }

    // A reference, so the array must outlive the Reader.
    const QByteArray &m_b;
    int m_pos = 0;
};

QString keyText(const LYMsgPackValue &key)
{
    // Keys that are neither integers nor strings have no text set and come out as an empty string.
    return key.type == LYMsgPackValue::Int ? QString::number(key.integer) : key.text;
}

} // namespace

// The first matching entry wins. A missing key gives Invalid, distinct from a present key holding
// Nil.
LYMsgPackValue LYMsgPackValue::value(const QString &key) const
{
    for (const auto &e : entries) {
        if (keyText(e.first) == key)
            return e.second;
    }
    return LYMsgPackValue();
}

QStringList LYMsgPackValue::keys() const
{
    QStringList out;
    for (const auto &e : entries)
        out.append(keyText(e.first));
    return out;
}

QVariant LYMsgPackValue::toVariant() const
{
    switch (type) {
    case Nil:
        return QVariant();
    case Bool:
        return boolean;
    case Int:
        return integer;
    case Float:
        return number;
    case String:
        return text;
    case Binary:
        return bytes;
    case Array: {
        QVariantList list;
        for (const auto &i : items)
            list.append(i.toVariant());
        return list;
    }
    case Map: {
        QVariantMap map;
        // insert() replaces, so the last of several equal keys survives here, and the order
        // becomes the map's sorted one.
        for (const auto &e : entries)
            map.insert(keyText(e.first), e.second.toVariant());
        return map;
    }
    default:
        return QVariant();
    }
}

namespace LYMsgPack {

LYMsgPackValue read(const QByteArray &bytes, int *used)
{
    Reader r(bytes);
    LYMsgPackValue v = r.value();
    // Bytes after the value are not an error; *used tells the caller where the next one starts,
    // and 0 marks failure.
    if (used)
        *used = v.isValid() ? r.pos() : 0;
    return v;
}

} // namespace LYMsgPack

} // namespace LYTest
