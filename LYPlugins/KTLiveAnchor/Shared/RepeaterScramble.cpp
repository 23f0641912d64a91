#include "RepeaterScramble.h"

#include <QByteArray>

#include <array>

namespace {

std::array<char, 5> repeaterKey()
{
    // Assembled at run time rather than kept as one literal.
    const unsigned char parts[5] = {0x10, 0x04, 0x18, 0x08, 0x14};
    const unsigned char low[5] = {0x03, 0x01, 0x06, 0x03, 0x02};
    std::array<char, 5> key{};
    for (int i = 0; i < 5; ++i)
        key[size_t(i)] = char(parts[i] | low[i]);
    return key;
}

} // namespace

QString xorRepeaterKey(const QString &text)
{
    static const std::array<char, 5> key = repeaterKey();
    QByteArray bytes = text.toUtf8();
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ key[size_t(i % 5)]);
    // With the size: a NUL byte is text too, not its end.
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

QString scrambleRepeaterMsg(const QString &text)
{
    return xorRepeaterKey(QString::fromLatin1(text.toUtf8().toBase64()));
}

QString unscrambleRepeaterMsg(const QString &text)
{
    // Characters outside the Base64 alphabet are skipped.
    const QByteArray bytes = QByteArray::fromBase64(xorRepeaterKey(text).toUtf8());
    return QString::fromUtf8(bytes.constData(), bytes.size());
}
