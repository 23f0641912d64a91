#include "LYJsonText.h"

#include "LYJsonKeySet.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace LYJsonText {

namespace {
// 2^53: beyond it a double no longer holds every whole number.
constexpr double kExactLimit = 9007199254740992.0;

// Whether a key's bytes as they stand are all of ASCII and none is a NUL:
// then a key without escapes is one refusedKey() takes. Every key of every
// text passes here, so it looks at eight bytes at a time and makes no call;
// readable counts the bytes of the text from the key on, which a short key
// is read with (the bytes after it left out).
inline bool asciiWithoutNul(const char *key, int size, int readable)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    // A lane's high bit ends up set when its byte is beyond ASCII or a NUL
    // (less 1); a borrow only starts at a NUL, so a word of plain bytes has
    // none set.
    const auto flagged = [](quint64 w) { return ((w | (w - ones)) & ones * 0x80) != 0; };
    const auto word = [](const char *p) { return qFromLittleEndian<quint64>(p); };
    if (size >= 8) {
        for (int i = 8; i < size; i += 8) {
            if (flagged(word(key + i - 8)))
                return false;
        }
        return !flagged(word(key + size - 8)); // the last eight, read again where they overlap
    }
    if (readable >= 8) {
        const quint64 inKey = (quint64(1) << (8 * size)) - 1;
        return !flagged((word(key) & inKey) | (ones * 'a' & ~inKey));
    }
    for (int i = 0; i < size; ++i) {
        if (uchar(key[i]) - 1u >= 0x7Fu) // a NUL wraps round
            return false;
    }
    return true;
}

// True when some object of the text names a key twice as Qt's parser sees
// keys. Text that is no JSON may give either answer: the parser refuses it
// anyway.
//
// Qt takes some different keys for one (and loses the memory of the value
// it drops); rather than follow its rules, a key that refusedKey() refuses
// counts as named twice. The keys left compare as Qt compares them: by the
// UTF-8 of their characters.
//
// Every message passes through here before the parser, so the walk keeps
// the keys of all open objects in one set (an object's keys are dropped
// when it closes) and allocates nothing for a small message unless a key
// has escapes.
bool namesAKeyTwice(const char *p, int n)
{
    // Per open object or array: whether it is an object.
    QVarLengthArray<bool, 16> objects;
    LYJsonKeySet keys;
    // Holds the bytes of keys that had escapes; their data stays put when
    // the list grows.
    QVarLengthArray<QByteArray, 4> decoded;
    bool expectKey = false;
    for (int i = 0; i < n; ++i) {
        switch (p[i]) {
        case '{':
            objects.append(true);
            keys.openObject();
            expectKey = true;
            break;
        case '[':
            objects.append(false);
            expectKey = false;
            break;
        case '}':
        case ']':
            if (!objects.isEmpty()) {
                if (objects.last())
                    keys.closeObject();
                objects.removeLast();
            }
            expectKey = false;
            break;
        case ',':
            expectKey = !objects.isEmpty() && objects.last();
            break;
        case '"': {
            const int from = i + 1;
            int end = from;
            bool escapes = false;
            while (end < n && p[end] != '"') {
                if (p[end] == '\\') {
                    escapes = true;
                    ++end;
                }
                ++end;
            }
            if (end >= n)
                return false;
            if (expectKey) {
                const char *key = p + from;
                int size = end - from;
                if ((escapes || !asciiWithoutNul(key, size, n - from)) && refusedKey(key, size))
                    return true;
                if (escapes) {
                    decoded.append(unescaped(key, size).toUtf8());
                    key = decoded.last().constData();
                    size = decoded.last().size();
                }
                if (!keys.insert(key, size))
                    return true;
                expectKey = false;
            }
            i = end;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

// Appends UTF-8 bytes. QString::fromUtf8() drops a byte order mark at their
// start, but in a string with escapes Qt's parser keeps every one.
void appendUtf8(QString &text, const char *utf8, int size)
{
    while (size >= 3 && memcmp(utf8, "\xEF\xBB\xBF", 3) == 0) {
        text += QChar(0xFEFF);
        utf8 += 3;
        size -= 3;
    }
    text += QString::fromUtf8(utf8, size);
}

} // namespace

bool refusedKey(const char *key, int size)
{
    const auto *p = reinterpret_cast<const uchar *>(key);
    // The code unit of the \u escape whose 'u' is at i; -1 for no such escape
    // (one that Qt's parser refuses as well).
    const auto escapedUnit = [&](int i) {
        if (size - i < 5 || p[i] != 'u')
            return -1;
        int unit = 0;
        for (int j = i + 1; j <= i + 4; ++j) {
            const int digit = hexDigit(char(p[j]));
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    };
    for (int i = 0; i < size; ++i) {
        if (p[i] == 0)
            return true;
        if (p[i] == 0xEF && size - i >= 3 && p[i + 1] == 0xBF && p[i + 2] == 0xBD)
            return true;
        if (p[i] != '\\' || ++i == size)
            continue;
        // i is at the escaped byte.
        if (p[i] >= 0x80)
            return true;
        const int unit = escapedUnit(i);
        if (unit < 0)
            continue;
        i += 4;
        if (unit == 0xFFFD || QChar::isLowSurrogate(uint(unit)))
            return true;
        if (QChar::isHighSurrogate(uint(unit))) {
            const int low = i + 2 < size && p[i + 1] == '\\' ? escapedUnit(i + 2) : -1;
            if (low < 0 || !QChar::isLowSurrogate(uint(low)))
                return true;
            i += 6;
        }
    }
    return false;
}

QString unescaped(const char *raw, int size)
{
    QString text;
    int chunk = 0; // start of the bytes not yet decoded
    for (int i = 0; i < size; ++i) {
        if (raw[i] != '\\')
            continue;
        appendUtf8(text, raw + chunk, i - chunk);
        if (++i >= size)
            break;
        switch (raw[i]) {
        case 'b': text += QLatin1Char('\b'); break;
        case 'f': text += QLatin1Char('\f'); break;
        case 'n': text += QLatin1Char('\n'); break;
        case 'r': text += QLatin1Char('\r'); break;
        case 't': text += QLatin1Char('\t'); break;
        case 'u':
            if (i + 4 < size) {
                text += QChar(QByteArray(raw + i + 1, 4).toUShort(nullptr, 16));
                i += 4;
            }
            break;
        default: text += QLatin1Char(raw[i]); break; // \" \\ \/
        }
        chunk = i + 1;
    }
    appendUtf8(text, raw + chunk, size - chunk);
    return text;
}

QString text(const QJsonValue &value, int significantDigits)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::fabs(d) < kExactLimit)
            return QString::number(qint64(d));
        return QString::number(d, 'g', significantDigits);
    }
    return QString();
}

qint64 integer(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= kExactLimit)
            return 0;
        return qint64(d);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

QString integerText(const QJsonValue &value, const IntegerRule &rule, const QString &none)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= kExactLimit) {
            switch (rule.beyond) {
            case IntegerRule::Beyond::Refused: return none;
            case IntegerRule::Beyond::Zero: return QStringLiteral("0");
            case IntegerRule::Beyond::Written: return text(value);
            }
        }
        if (std::floor(d) != d) {
            switch (rule.fraction) {
            case IntegerRule::Fraction::Refused: return none;
            case IntegerRule::Fraction::WholePart: break;
            case IntegerRule::Fraction::Written: return text(value);
            }
        }
        return QString::number(qint64(d));
    }
    if (!value.isString())
        return none;
    if (rule.text == IntegerRule::Text::Read) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? QString::number(n) : none;
    }
    const QString digits = rule.trimmed ? value.toString().trimmed() : value.toString();
    const int from = rule.sign && digits.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (digits.size() == from || (rule.maxDigits > 0 && digits.size() - from > rule.maxDigits))
        return none;
    for (int i = from; i < digits.size(); ++i) {
        if (digits.at(i) < QLatin1Char('0') || digits.at(i) > QLatin1Char('9'))
            return none;
    }
    return digits;
}

double number(const QJsonValue &value)
{
    bool ok = value.isDouble();
    const double d = ok ? value.toDouble() : value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

bool parseObject(const char *json, int size, QJsonObject *out)
{
    if (!json || size <= 0 || namesAKeyTwice(json, size))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(json, size), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    if (out)
        *out = doc.object();
    return true;
}

QJsonDocument read(const char *json, int size, QJsonParseError *error)
{
    if (json && size > 0 && namesAKeyTwice(json, size)) {
        if (error) {
            error->error = QJsonParseError::IllegalValue;
            error->offset = 0;
        }
        return QJsonDocument();
    }
    return QJsonDocument::fromJson(QByteArray::fromRawData(json, qMax(size, 0)), error);
}

QJsonObject readObject(const QByteArray &json)
{
    return read(json).object();
}

QJsonArray readArray(const QByteArray &json)
{
    return read(json).array();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace LYJsonText
