#include "DouyuMessage.h"

#include <climits>
#include <cstdlib>

namespace Rara {

DouyuMessage DouyuMessage::parse(const char *data, int size)
{
    DouyuMessage message;
    QByteArray key;
    QByteArray text;
    // Whether a character was read since the last "/": an empty tail is no pair.
    bool pending = false;
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\0')
            break;
        pending = true;
        if (c == '/') {
            message.append(QString::fromUtf8(key), QString::fromUtf8(text));
            key.clear();
            text.clear();
            pending = false;
        } else if (c == '@') {
            if (i + 1 >= size || data[i + 1] == '\0')
                break;
            const char next = data[++i];
            if (next == '=') {
                key = text;
                text.clear();
            } else if (next == 'A') {
                text += '@';
            } else if (next == 'S') {
                text += '/';
            }
        } else {
            text += c;
        }
    }
    if (pending)
        message.append(QString::fromUtf8(key), QString::fromUtf8(text));
    return message;
}

QString DouyuMessage::value(const QString &key) const
{
    for (const Pair &pair : m_pairs) {
        if (pair.first == key)
            return pair.second;
    }
    return QString();
}

bool DouyuMessage::contains(const QString &key) const
{
    for (const Pair &pair : m_pairs) {
        if (pair.first == key)
            return true;
    }
    return false;
}

int DouyuMessage::intValue(const QString &key) const
{
    const QByteArray text = value(key).toUtf8();
    const long n = std::strtol(text.constData(), nullptr, 10);
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

QByteArray DouyuMessage::serialize() const
{
    QByteArray out;
    for (const Pair &pair : m_pairs) {
        out += escape(pair.first);
        out += "@=";
        out += escape(pair.second);
        out += '/';
    }
    return out;
}

QByteArray DouyuMessage::escape(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\0')
            continue; // a zero byte would end the message early; it has no escape
        if (c == '@')
            out += "@A";
        else if (c == '/')
            out += "@S";
        else
            out += c;
    }
    return out;
}

} // namespace Rara
