/*
 * Appends Tars fields to m_out, each a head with tag and type followed by its payload, numbers
 * highest byte first. listHead() and mapHead() write just the head and the count; the elements
 * must be written after them.
 */
#include "LYTarsWriter.h"

#include <limits>

namespace LYTest {

// Tags below 15 share a byte with the type: tag 2 and type 1 give 0x21. Larger ones follow in a
// byte of their own.
void LYTarsWriter::head(int tag, Type type)
{
    if (tag < 15) {
        m_out += char((tag << 4) | type);
    } else {
        m_out += char(0xF0 | type);
        m_out += char(tag);
    }
}

void LYTarsWriter::number(quint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        m_out += char((value >> (8 * i)) & 0xFF);
}

void LYTarsWriter::integer(int tag, qint64 value)
{
    // The narrowest type that fits is chosen: 0 has no payload, 127 takes one byte, 128 takes two.
    if (value == 0) {
        head(tag, Zero);
    } else if (value >= std::numeric_limits<qint8>::min() && value <= std::numeric_limits<qint8>::max()) {
        head(tag, Int8);
        number(quint64(value), 1);
    } else if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max()) {
        head(tag, Int16);
        number(quint64(value), 2);
    } else if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
        head(tag, Int32);
        number(quint64(value), 4);
    } else {
        head(tag, Int64);
        number(quint64(value), 8);
    }
}

void LYTarsWriter::rawString(int tag, const QByteArray &utf8)
{
    if (utf8.size() <= 255) {
        head(tag, String1);
        number(quint64(utf8.size()), 1);
    } else {
        head(tag, String4);
        number(quint64(utf8.size()), 4);
    }
    m_out += utf8;
}

void LYTarsWriter::bytes(int tag, const QByteArray &data)
{
    head(tag, SimpleList);
    head(0, Int8);
    integer(0, data.size());
    m_out += data;
}

void LYTarsWriter::listHead(int tag, int count)
{
    head(tag, List);
    integer(0, count);
}

void LYTarsWriter::mapHead(int tag, int count)
{
    head(tag, Map);
    integer(0, count);
}

} // namespace LYTest
