#pragma once

#include "LYToolLibGlobal.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

// The one reader of JSON texts that come from outside the process (the
// network, another process, a file another program writes), and readers of
// the values in them.
//
// Qt's parser keeps one of the values of a key named twice in an object and
// loses the memory of a dropped array or object, so a stream of such texts
// would grow the program without end: every text from outside goes through
// read(), readObject(), readArray() or parseObject(), which refuse them.
// Qt also takes some different keys for one (see refusedKey()), so these
// refuse any key of that kind as well.
// Files that only our own programs write may use Qt's parser directly.
//
// Platforms send ids, levels, counts and prices as JSON numbers in one
// message and as texts in the next; the value readers read either the same
// way. Fields that name a message's type are compared exactly instead, so a
// number there never passes for its text.
namespace LYJsonText {

// Strings as they stand; whole numbers in decimal (up to 2^53, where a
// double still holds every whole number); other numbers in the general
// format with significantDigits digits; anything else is empty.
LYTOOLLIB_EXPORT QString text(const QJsonValue &value, int significantDigits = 6);
// The same for one member of an object.
inline QString text(const QJsonObject &object, const char *key, int significantDigits = 6)
{
    return text(object.value(QLatin1String(key)), significantDigits);
}

// A whole number from a number (truncated) or a decimal text (blanks
// around it allowed); anything else, and numbers beyond 2^53, give 0.
LYTOOLLIB_EXPORT qint64 integer(const QJsonValue &value);

// How integerText() reads a value. Platforms differ in what they make of a
// fraction, of a number beyond 2^53 and of a text, so each says.
struct IntegerRule
{
    // A number with a fraction gives "-1", its whole part (toward zero), or
    // its text as text() writes it.
    enum class Fraction { Refused, WholePart, Written };
    // A whole number beyond 2^53 (or one that is not finite) gives "-1",
    // "0", or its text as text() writes it.
    enum class Beyond { Refused, Zero, Written };
    // A text is read as a whole number and written anew (" 007" gives "7"),
    // or kept as sent when it is decimal digits.
    enum class Text { Read, KeptDigits };

    Fraction fraction = Fraction::WholePart;
    Beyond beyond = Beyond::Refused;
    Text text = Text::Read;
    // For kept digits: whether blanks around the text are dropped first,
    // whether a leading '-' may come before the digits, and how many
    // digits there may be at most (0: any number).
    bool trimmed = true;
    bool sign = true;
    int maxDigits = 0;
};

// A whole number's text from a number or a text, none ("-1") for anything
// else (integer() gives 0 there, which reads like a real count or id).
LYTOOLLIB_EXPORT QString integerText(const QJsonValue &value, const IntegerRule &rule = IntegerRule(),
                                     const QString &none = QStringLiteral("-1"));

// Any number (a price, a rate) from a number or a number's text (blanks
// around it allowed); anything else, and what is not finite, gives 0.
LYTOOLLIB_EXPORT double number(const QJsonValue &value);

// The contents of a JSON string that has escapes (its UTF-8 bytes between
// the quotes) with the escapes undone, as Qt's parser reads such a string:
// a byte order mark is a character like any other there, even at the start.
LYTOOLLIB_EXPORT QString unescaped(const char *raw, int size);

// Whether a key, as it stands in a text (its bytes between the quotes), is
// one the readers refuse whatever the object's other keys: one that holds a
// raw NUL byte, a U+FFFD (raw or escaped), a surrogate escape that is not
// half of a pair, or a backslash before a byte beyond ASCII. Qt's parser
// takes keys that differ only after a raw NUL for one key; it compares an
// escaped key with a raw one character by character, a lone surrogate being
// a U+FFFD there; and it makes two surrogates of a backslash before such a
// byte. No field name of ours holds any of these.
LYTOOLLIB_EXPORT bool refusedKey(const char *key, int size);

// A sender's message read as one JSON object: false (and *out left alone)
// for anything else, and for an object in which some object, at any depth,
// names a key twice or has a key that refusedKey() refuses. Qt's parser
// keeps one of such values and loses the memory of a dropped array or
// object, so a stream of them would grow the program without end.
LYTOOLLIB_EXPORT bool parseObject(const char *json, int size, QJsonObject *out);

// Any JSON text as Qt's parser reads it, unless some object in it names a
// key twice or has a key that refusedKey() refuses: that text is refused
// like one that is no JSON (a null document, and *error says
// QJsonParseError::IllegalValue).
LYTOOLLIB_EXPORT QJsonDocument read(const char *json, int size, QJsonParseError *error = nullptr);
inline QJsonDocument read(const QByteArray &json, QJsonParseError *error = nullptr)
{
    return read(json.constData(), json.size(), error);
}
// The text's object; empty when the text is refused or is no object.
LYTOOLLIB_EXPORT QJsonObject readObject(const QByteArray &json);
inline QJsonObject readObject(const QString &json)
{
    return readObject(json.toUtf8());
}
// The text's array; empty when the text is refused or is no array.
LYTOOLLIB_EXPORT QJsonArray readArray(const QByteArray &json);
inline QJsonArray readArray(const QString &json)
{
    return readArray(json.toUtf8());
}

// The value of one hexadecimal digit (either case); -1 for any other byte.
LYTOOLLIB_EXPORT int hexDigit(char c);

} // namespace LYJsonText
