#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

namespace Rara {

// One message of the chat server's key/value text: pairs written as
// key "@=" value "/", with "@" escaped as "@A" and "/" as "@S" inside keys
// and values. Keys and values are UTF-8 on the wire.
class DouyuMessage
{
public:
    using Pair = QPair<QString, QString>;

    DouyuMessage() = default;

    // Reads the text up to its first zero byte. "/" closes a pair, "@="
    // closes a key, "@A" and "@S" stand for "@" and "/", "@" with any other
    // character drops both, and a "@" at the very end stops the reading. A
    // pair left open at the end still counts; a pair without "@=" has an
    // empty key.
    static DouyuMessage parse(const char *data, int size);
    static DouyuMessage parse(const QByteArray &text) { return parse(text.constData(), text.size()); }

    void append(const QString &key, const QString &value) { m_pairs.append(Pair(key, value)); }

    // The value of the first pair named key exactly; empty when missing.
    QString value(const QString &key) const;
    bool contains(const QString &key) const;
    // The value read like the C library's decimal conversion (leading blanks,
    // a sign, digits, the rest ignored): 0 when missing or not a number.
    int intValue(const QString &key) const;
    QString type() const { return value(QStringLiteral("type")); }

    const QVector<Pair> &pairs() const { return m_pairs; }
    bool isEmpty() const { return m_pairs.isEmpty(); }

    // Every pair as escaped key "@=" escaped value "/", without a zero byte.
    QByteArray serialize() const;
    // text as UTF-8 with "@" -> "@A" and "/" -> "@S"; zero bytes, which
    // would end the message, are left out.
    static QByteArray escape(const QString &text);

private:
    QVector<Pair> m_pairs;
};

} // namespace Rara
