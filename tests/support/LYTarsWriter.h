#pragma once

#include <QByteArray>
#include <QString>

namespace LYTest {

// Writes Tars (JCE) fields for the fakes: a head byte of tag and type (a tag
// of 15 or more in a byte of its own), big-endian values, integers in the
// smallest width that holds them and 0 as the zero type. Written from the
// encoding's rules, apart from the code under test, so the two do not share
// a fault.
class LYTarsWriter
{
public:
    enum Type : quint8 {
        Int8 = 0, Int16 = 1, Int32 = 2, Int64 = 3, Float = 4, Double = 5,
        String1 = 6, String4 = 7, Map = 8, List = 9, StructBegin = 10,
        StructEnd = 11, Zero = 12, SimpleList = 13
    };

    void head(int tag, Type type);
    void integer(int tag, qint64 value);
    void boolean(int tag, bool value) { integer(tag, value ? 1 : 0); }
    void string(int tag, const QString &text) { rawString(tag, text.toUtf8()); }
    void rawString(int tag, const QByteArray &utf8);
    // A byte array: the simple list of int8.
    void bytes(int tag, const QByteArray &data);
    // Struct heads; the members go between them.
    void beginStruct(int tag) { head(tag, StructBegin); }
    void endStruct() { head(0, StructEnd); }
    // A list's or map's head with its count; the elements follow at tag 0
    // (map: each key at tag 0, its value at tag 1).
    void listHead(int tag, int count);
    void mapHead(int tag, int count);
    // Appends bytes as they are (a nested encoding, a damaged field).
    void raw(const QByteArray &data) { m_out += data; }

    QByteArray data() const { return m_out; }

private:
    void number(quint64 value, int width);

    QByteArray m_out;
};

} // namespace LYTest
