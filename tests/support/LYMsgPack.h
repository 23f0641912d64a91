#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

namespace LYTest {

// The test kit's own MessagePack, for the CC chat fake: a writer that lays
// out each value in the form asked for (smallest by default) and a reader
// that keeps each value's format byte, so tests see how the peer encoded it.
class LYMsgPackWriter
{
public:
    void nil() { m_data.append(char(0xc0)); }
    void boolean(bool b) { m_data.append(char(b ? 0xc3 : 0xc2)); }
    // The smallest form: positive or negative fixint, uint or int 8 to 64.
    void integer(qint64 v);
    void float64(double v);
    void string(const QString &s);
    void binary(const QByteArray &b);
    void array(int count); // then count values
    void map(int count);   // then count key, value pairs
    void raw(const QByteArray &bytes) { m_data.append(bytes); }

    QByteArray data() const { return m_data; }

private:
    void be(quint64 v, int bytes);
    QByteArray m_data;
};

struct LYMsgPackValue
{
    enum Type { Invalid, Nil, Bool, Int, Float, String, Binary, Array, Map };
    Type type = Invalid;
    quint8 format = 0;   // the first byte as encoded: 0xcd is uint 16, 0x00-0x7f fixint, ...
    qint64 integer = 0;  // Int (uint 64 beyond qint64 is cut)
    double number = 0;   // Float
    bool boolean = false;
    QString text;        // String
    QByteArray bytes;    // Binary
    QVector<LYMsgPackValue> items;                               // Array
    QVector<QPair<LYMsgPackValue, LYMsgPackValue>> entries;      // Map, in order

    bool isValid() const { return type != Invalid; }
    // A map member by key, integer keys by their decimal text.
    LYMsgPackValue value(const QString &key) const;
    QStringList keys() const;
    // As JSON-like variants: maps become QVariantMap keyed by text.
    QVariant toVariant() const;
};

namespace LYMsgPack {
// One value from the start of bytes; Invalid when they do not hold one whole
// value. *used, when given, gets the bytes it took.
LYMsgPackValue read(const QByteArray &bytes, int *used = nullptr);
} // namespace LYMsgPack

} // namespace LYTest
