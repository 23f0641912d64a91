#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace LYTest {

// Reads Tars (JCE) fields for the fakes into plain values: a field sequence
// becomes a map keyed by the tag's decimal text; integers are qlonglong,
// strings and byte arrays QByteArray, lists QVariantList, maps a QVariantList
// of [key, value] pairs, structures nested maps. Written apart from the code
// under test (see LYTarsWriter).
class LYTarsReader
{
public:
    // The whole of data as one field sequence; ok false (and what was read
    // so far) when the bytes end inside a field or hold an unknown type.
    static QVariantMap read(const QByteArray &data, bool *ok = nullptr);

    // Typed looks into a read sequence; 0 or empty when the tag is absent.
    static qint64 integer(const QVariantMap &fields, int tag);
    static QString string(const QVariantMap &fields, int tag);
    static QByteArray bytes(const QVariantMap &fields, int tag);
    static QVariantMap structure(const QVariantMap &fields, int tag);
    static QVariantList list(const QVariantMap &fields, int tag);
    static bool has(const QVariantMap &fields, int tag) { return fields.contains(QString::number(tag)); }
    // The head type the tag was written with (LYTarsWriter::Type), -1 when absent.
    static int typeOf(const QByteArray &data, int tag);

private:
    struct Cursor;
    static bool readValue(Cursor &c, int type, QVariant &out, int depth);
    static bool readFields(Cursor &c, QVariantMap &out, bool untilEnd, int depth);
    static bool readInteger(Cursor &c, int type, qint64 &out);
};

} // namespace LYTest
