/*
 * Decodes Tars bytes by recursive descent, with one Cursor passed along and only ever moving
 * forward. read() starts readFields(), which takes each head and leaves the value to readValue();
 * that goes back to readFields() for a structure and calls itself for the elements of lists and
 * maps. A false from any step ends the whole decoding, while the fields finished at the top level
 * stay in the result. The typed look-ups work on the finished map alone.
 */
#include "LYTarsReader.h"

#include "LYTarsWriter.h"

namespace LYTest {

namespace {
// Bounds the recursion, so that deeply nested input fails instead of using up the stack.
constexpr int kMaxDepth = 32;
} // namespace

// The read position in bytes it does not own: data is a reference, so the array must outlive the
// cursor.
struct LYTarsReader::Cursor
{
    const QByteArray &data;
    int at = 0;

    // Reads n bytes, highest first: 0x01 0x2C gives 300. With too few bytes left it fails and
    // moves nothing.
    bool take(int n, quint64 &value)
    {
        if (n < 0 || at + n > data.size())
            return false;
        value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | quint8(data[at + i]);
        at += n;
        return true;
    }
    // The low four bits hold the type, the high four the tag: 0x23 is tag 2, type 3. A tag of 15
    // there means that the real tag fills the next byte.
    bool head(int &tag, int &type)
    {
        quint64 b = 0;
        if (!take(1, b))
            return false;
        type = int(b & 0x0F);
        tag = int(b >> 4);
        if (tag == 15) {
            if (!take(1, b))
                return false;
            tag = int(b);
        }
        return true;
    }
};

bool LYTarsReader::readValue(Cursor &c, int type, QVariant &out, int depth)
{
    if (depth > kMaxDepth)
        return false;
    quint64 v = 0;
    switch (type) {
    case LYTarsWriter::Int8:
        if (!c.take(1, v))
            return false;
        // The narrowing cast brings the sign back: 0xFF is taken as 255 and becomes -1. The wider
        // types do the same.
        out = qlonglong(qint8(v));
        return true;
    case LYTarsWriter::Int16:
        if (!c.take(2, v))
            return false;
        out = qlonglong(qint16(v));
        return true;
    case LYTarsWriter::Int32:
        if (!c.take(4, v))
            return false;
        out = qlonglong(qint32(v));
        return true;
    case LYTarsWriter::Int64:
        if (!c.take(8, v))
            return false;
        out = qlonglong(qint64(v));
        return true;
    case LYTarsWriter::Zero:
        out = qlonglong(0);
        return true;
    case LYTarsWriter::Float:
        // Floating-point values are skipped, not decoded: the tag appears in the map with an
        // invalid QVariant.
        return c.take(4, v) && (out = QVariant(), true);
    case LYTarsWriter::Double:
        return c.take(8, v) && (out = QVariant(), true);
    case LYTarsWriter::String1:
    case LYTarsWriter::String4: {
        // The length is compared with the bytes left before it is narrowed to int.
        if (!c.take(type == LYTarsWriter::String1 ? 1 : 4, v) || v > quint64(c.data.size() - c.at))
            return false;
        out = c.data.mid(c.at, int(v));
        c.at += int(v);
        return true;
    }
    case LYTarsWriter::SimpleList: {
        int tag = 0, elementType = 0;
        // A byte array has a second head for its element type, then its length as a tagged
        // integer, then the raw bytes.
        if (!c.head(tag, elementType) || elementType != LYTarsWriter::Int8)
            return false;
        int lengthTag = 0, lengthType = 0;
        qint64 length = 0;
        if (!c.head(lengthTag, lengthType) || !readInteger(c, lengthType, length) || length < 0
            || length > c.data.size() - c.at)
            return false;
        out = c.data.mid(c.at, int(length));
        c.at += int(length);
        return true;
    }
    case LYTarsWriter::List:
    case LYTarsWriter::Map: {
        int tag = 0, countType = 0;
        qint64 count = 0;
        // Each element needs at least one head byte, so a count above the bytes left cannot be met
        // and is refused before the loop.
        if (!c.head(tag, countType) || !readInteger(c, countType, count) || count < 0
            || count > c.data.size() - c.at)
            return false;
        QVariantList items;
        for (qint64 i = 0; i < count; ++i) {
            // A map entry is two values in a row, key then value, each with its own head.
            const int parts = type == LYTarsWriter::Map ? 2 : 1;
            QVariantList pair;
            for (int p = 0; p < parts; ++p) {
                int elementTag = 0, elementType = 0;
                QVariant element;
                if (!c.head(elementTag, elementType) || !readValue(c, elementType, element, depth + 1))
                    return false;
                pair << element;
            }
            items << (parts == 2 ? QVariant(pair) : pair.first());
        }
        out = items;
        return true;
    }
    case LYTarsWriter::StructBegin: {
        QVariantMap fields;
        if (!readFields(c, fields, true, depth + 1))
            return false;
        out = fields;
        return true;
    }
    default:
        return false;
    }
}

bool LYTarsReader::readInteger(Cursor &c, int type, qint64 &out)
{
    quint64 v = 0;
    switch (type) {
    case LYTarsWriter::Zero: out = 0; return true;
    case LYTarsWriter::Int8: if (!c.take(1, v)) return false; out = qint8(v); return true;
    case LYTarsWriter::Int16: if (!c.take(2, v)) return false; out = qint16(v); return true;
    case LYTarsWriter::Int32: if (!c.take(4, v)) return false; out = qint32(v); return true;
    case LYTarsWriter::Int64: if (!c.take(8, v)) return false; out = qint64(v); return true;
    default: return false;
    }
}

// With untilEnd, as for a structure, only StructEnd is a good finish and running out of bytes
// fails; at the top level it is the reverse. A repeated tag keeps its last value.
bool LYTarsReader::readFields(Cursor &c, QVariantMap &out, bool untilEnd, int depth)
{
    while (c.at < c.data.size()) {
        int tag = 0, type = 0;
        if (!c.head(tag, type))
            return false;
        if (type == LYTarsWriter::StructEnd)
            return untilEnd;
        QVariant value;
        if (!readValue(c, type, value, depth))
            return false;
        out.insert(QString::number(tag), value);
    }
    return !untilEnd;
}

QVariantMap LYTarsReader::read(const QByteArray &data, bool *ok)
{
    Cursor c{data};
    QVariantMap fields;
    const bool done = readFields(c, fields, false, 0);
    if (ok)
        *ok = done;
    return fields;
}

// Looks at the outermost fields only and returns the first match; the values before it are decoded
// just to move the cursor past them.
int LYTarsReader::typeOf(const QByteArray &data, int wanted)
{
    Cursor c{data};
    while (c.at < data.size()) {
        int tag = 0, type = 0;
        if (!c.head(tag, type))
            return -1;
        if (tag == wanted && type != LYTarsWriter::StructEnd)
            return type;
        QVariant skipped;
        if (type != LYTarsWriter::StructEnd && !readValue(c, type, skipped, 0))
            return -1;
    }
    return -1;
}

qint64 LYTarsReader::integer(const QVariantMap &fields, int tag)
{
    return fields.value(QString::number(tag)).toLongLong();
}

QString LYTarsReader::string(const QVariantMap &fields, int tag)
{
    return QString::fromUtf8(fields.value(QString::number(tag)).toByteArray());
}

QByteArray LYTarsReader::bytes(const QVariantMap &fields, int tag)
{
    return fields.value(QString::number(tag)).toByteArray();
}

QVariantMap LYTarsReader::structure(const QVariantMap &fields, int tag)
{
    return fields.value(QString::number(tag)).toMap();
}

QVariantList LYTarsReader::list(const QVariantMap &fields, int tag)
{
    return fields.value(QString::number(tag)).toList();
}

} // namespace LYTest
