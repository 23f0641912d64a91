/*
 * Translates between the chat server's key/value text and a list of pairs that keeps order and
 * duplicates. parse walks the bytes once: a Token marks where the current key or value began and
 * gathers its unescaped form, and each closed pair joins the list. The lookups scan that list from
 * the front, and serialize writes it back through escape, the counterpart of parse's unescaping.
 * Token points into the caller's buffer, so it is of use only while parse runs.
 */
#include "DouyuMessage.h"

#include <QVarLengthArray>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Rara {

namespace {

// Keys the chat server sends with every message: shared texts rather than a
// new string per pair.
QString textOfKey(const char *data, int size)
{
    // Built once, on the first call; a match returns a string sharing the listed text's data, so
    // nothing is allocated. A key not listed here is decoded into a string of its own.
    static const QString known[] = {
        QStringLiteral("type"), QStringLiteral("rid"),   QStringLiteral("uid"),  QStringLiteral("nn"),
        QStringLiteral("txt"),  QStringLiteral("cid"),   QStringLiteral("ic"),   QStringLiteral("level"),
        QStringLiteral("gfid"), QStringLiteral("gs"),    QStringLiteral("gfcnt"), QStringLiteral("hits"),
        QStringLiteral("nl"),   QStringLiteral("col"),   QStringLiteral("ct"),   QStringLiteral("bnn"),
        QStringLiteral("bl"),   QStringLiteral("brid"),  QStringLiteral("hc"),   QStringLiteral("el"),
        QStringLiteral("cst"),  QStringLiteral("dms"),   QStringLiteral("pdg"),  QStringLiteral("pdk"),
        QStringLiteral("sahf"), QStringLiteral("gid"),   QStringLiteral("code"), QStringLiteral("userid"),
    };
    for (const QString &key : known) {
        if (key.size() != size)
            continue;
        const QChar *k = key.constData();
        int i = 0;
        while (i < size && k[i].unicode() == uchar(data[i]))
            ++i;
        if (i == size)
            return key;
    }
    return QString::fromUtf8(data, size);
}

// The text of one key or value as it is read: runs of plain bytes are taken
// as they stand; only a text with escapes is copied together.
class Token
{
public:
    void start(const char *at)
    {
        m_start = at;
        m_escaped.clear();
        m_hasEscapes = false;
    }
    // The plain run before at, then c in its place.
    void substitute(const char *at, char c, int skipped)
    {
        // The replacement goes to the buffer and not back to the scan, so one layer of escaping is
        // removed per parse: "@AS" becomes "@S", not "/".
        m_escaped.append(m_start, int(at - m_start));
        if (c)
            m_escaped.append(c);
        m_hasEscapes = true;
        m_start = at + skipped;
    }
    QString value(const char *end) const
    {
        if (!m_hasEscapes)
            return QString::fromUtf8(m_start, int(end - m_start));
        QVarLengthArray<char, 256> text(m_escaped);
        text.append(m_start, int(end - m_start));
        return QString::fromUtf8(text.constData(), text.size());
    }
    QString key(const char *end) const
    {
        return m_hasEscapes ? value(end) : textOfKey(m_start, int(end - m_start));
    }

private:
    const char *m_start = nullptr;
    QVarLengthArray<char, 256> m_escaped;
    bool m_hasEscapes = false;
};

} // namespace

DouyuMessage DouyuMessage::parse(const char *data, int size)
{
    DouyuMessage message;
    if (!data || size <= 0)
        return message;
    const void *nul = memchr(data, 0, size_t(size));
    const char *const end = nul ? static_cast<const char *>(nul) : data + size;
    message.m_pairs.reserve(16);

    QString key;
    Token text;
    text.start(data);
    // Whether a character was read since the last "/": an empty tail is no pair.
    bool pending = false;
    const char *p = data;
    for (; p < end; ++p) {
        pending = true;
        if (*p == '/') {
            message.m_pairs.append(Pair(key, text.value(p)));
            // Without this, a following pair that lacks "@=" would inherit the key just used.
            key = QString();
            text.start(p + 1);
            pending = false;
        } else if (*p == '@') {
            // p stays on the lone "@", so the pair appended after the loop ends before it: "a@=b@"
            // gives key a with value b.
            if (p + 1 >= end)
                break;
            switch (p[1]) {
            case '=':
                // A further "@=" before the "/" replaces the key: "a@=b@=c/" is read as key b with
                // value c.
                key = text.key(p);
                text.start(p + 2);
                break;
            case 'A':
                text.substitute(p, '@', 2);
                break;
            case 'S':
                text.substitute(p, '/', 2);
                break;
            default:
                text.substitute(p, 0, 2);
            }
            // Steps onto the second character of the escape; the loop's own step then passes it,
            // so it is never taken for a separator.
            ++p;
        }
    }
    if (pending)
        message.m_pairs.append(Pair(key, text.value(qMin(p, end))));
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

// Tells a pair with an empty value from a missing one, which value() reports alike.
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
    // strtol saturates at the range of long. Where long is wider than int, the checks below clamp
    // instead of letting the cast cut off high bits: "3000000000" gives 2147483647.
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
    // Going byte by byte cannot split a character, since UTF-8 uses no byte below 0x80 inside a
    // multi-byte sequence.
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
