/*
 * Reads and changes members of a JSON object kept as text. Getters go through memberOf and
 * parseForReading, which stop at the first NUL, and then test the member's type; setters go
 * through getJsonObjectFromString, change the object and write all of it back. Both ways end in
 * LYJsonText, so a text in which some object names a key twice counts as unparsable. A getter then
 * reports failure, and a setter starts from an empty object.
 */
#include "LYResolveJson.h"

#include "LYJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

// The reading path: UTF-8, cut at the first NUL as a C string would be.
QJsonDocument parseForReading(const QString &json, bool *ok)
{
    const QByteArray utf8 = json.toUtf8();
    const QByteArray upToNul(utf8.constData());
    QJsonParseError error;
    const QJsonDocument doc = LYJsonText::read(upToNul, &error);
    *ok = error.error == QJsonParseError::NoError && !doc.isNull();
    return doc;
}

// The member under key of the text's top-level object, or Undefined.
QJsonValue memberOf(const QString &json, const QString &key)
{
    bool ok = false;
    const QJsonDocument doc = parseForReading(json, &ok);
    // Undefined is none of the types the getters ask for, so their one type test covers bad text,
    // a missing key and a member of another type.
    if (!ok || !doc.isObject())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonObject object = doc.object();
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return QJsonValue(QJsonValue::Undefined);
    return it.value();
}

QString indented(const QJsonDocument &doc)
{
    return QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
}

QStringList elementsAsTexts(const QJsonArray &array)
{
    // May be shorter than the array, so positions need not agree: [1, null, "a"] gives "1" and
    // "a".
    QStringList result;
    for (const QJsonValue &element : array) {
        switch (element.type()) {
        case QJsonValue::String:
            result.append(element.toString());
            break;
        case QJsonValue::Object:
            result.append(indented(QJsonDocument(element.toObject())));
            break;
        case QJsonValue::Double:
            // toInt falls back to 0 for a number that is not whole or does not fit an int: -7
            // gives "-7", but 1.5 and 3000000000 both give "0".
            result.append(QString::number(element.toInt(0), 10));
            break;
        case QJsonValue::Array:
            result.append(indented(QJsonDocument(element.toArray())));
            break;
        default: // booleans and nulls leave no entry
            break;
        }
    }
    return result;
}

} // namespace

QString LYResolveJson::getString(QString json, QString key) const
{
    const QJsonValue value = memberOf(json, key);
    // A member that is an empty string looks the same as a missing one to a caller that tests
    // isEmpty().
    return value.isString() ? value.toString() : QString();
}

QString LYResolveJson::getInt(QString json, QString key) const
{
    const QJsonValue value = memberOf(json, key);
    if (!value.isDouble())
        return QStringLiteral("-1");
    // The two failures differ: the text "7" is no number and gives "-1" above, while the number
    // 1.5 gives "0" here.
    return QString::number(value.toInt(0), 10);
}

QString LYResolveJson::getDouble(QString json, QString key) const
{
    const QJsonValue value = memberOf(json, key);
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 6) : QString();
}

QString LYResolveJson::getBool(QString json, QString key) const
{
    const QJsonValue value = memberOf(json, key);
    if (!value.isBool())
        return QString();
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
}

QString LYResolveJson::getObject(QString json, QString key) const
{
    const QJsonValue value = memberOf(json, key);
    return value.isObject() ? indented(QJsonDocument(value.toObject())) : QString();
}

QStringList LYResolveJson::getArray(QString json, QString key) const
{
    const QJsonValue value = memberOf(json, key);
    return value.isArray() ? elementsAsTexts(value.toArray()) : QStringList();
}

QStringList LYResolveJson::getArrayWithoutKey(QString json) const
{
    // Parsed as it stands rather than pasted into a wrapper object's text,
    // so text that is not an array can never combine with the wrapper into
    // something that parses.
    bool ok = false;
    const QJsonDocument doc = parseForReading(json, &ok);
    if (!ok || !doc.isArray())
        return QStringList();
    return elementsAsTexts(doc.array());
}

QJsonObject LYResolveJson::getJsonObjectFromString(QString text) const
{
    // Removes raw line feeds wherever they stand, inside strings too; an escaped one (a backslash
    // and an n) stays. A text that is no object comes back as an empty object: setInt on "[1,2]"
    // with key "a" and value 5 leaves an object holding only "a": 5.
    text.remove(QLatin1Char('\n'));
    return LYJsonText::readObject(text);
}

void LYResolveJson::setString(QString &json, QString key, QString value) const
{
    QJsonObject object = getJsonObjectFromString(json);
    // Replaces a member already under key, whatever its type.
    object.insert(key, value);
    json = indented(QJsonDocument(object));
}

void LYResolveJson::setInt(QString &json, QString key, int value) const
{
    QJsonObject object = getJsonObjectFromString(json);
    object.insert(key, value);
    json = indented(QJsonDocument(object));
}

void LYResolveJson::setDouble(QString &json, QString key, double value) const
{
    QJsonObject object = getJsonObjectFromString(json);
    // Digits past the sixth are lost: 1234567 is stored as "1.23457e+06".
    object.insert(key, QString::number(value, 'g', 6));
    json = indented(QJsonDocument(object));
}

void LYResolveJson::setObject(QString &json, QString key, QString objectJson) const
{
    QJsonObject object = getJsonObjectFromString(json);
    object.insert(key, getJsonObjectFromString(objectJson));
    json = indented(QJsonDocument(object));
}

void LYResolveJson::setArray(QString &json, QString key, QStringList elements) const
{
    QJsonObject object = getJsonObjectFromString(json);
    QJsonArray array;
    // Each entry keeps its place even when it is no object: "x" followed by {"a":1} gives [{},
    // {"a":1}].
    for (const QString &element : elements)
        array.append(getJsonObjectFromString(element));
    object.insert(key, array);
    json = indented(QJsonDocument(object));
}

void LYResolveJson::deleteForObject(QString &json, QString key) const
{
    bool ok = false;
    // This parse stops at a NUL and the one below does not. An object followed by a NUL and more
    // text passes here and is turned away there, which leaves json untouched.
    const QJsonDocument doc = parseForReading(json, &ok);
    if (!ok || !doc.isObject())
        return;
    // The writing path reads the whole text, NUL included. When that does
    // not give an object too (text after a NUL), rewriting would throw the
    // caller's data away, so the text is kept.
    QString flat = json;
    flat.remove(QLatin1Char('\n'));
    QJsonParseError error;
    const QJsonDocument whole = LYJsonText::read(flat.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !whole.isObject())
        return;
    QJsonObject object = whole.object();
    // A key that is not there removes nothing, yet the text is still rewritten, indented and in
    // key order.
    object.remove(key);
    json = indented(QJsonDocument(object));
}

QString LYResolveJson::regexFrom(QString text, QString pattern) const
{
    const QRegularExpression expression(pattern);
    // A pattern without a group, such as \d+, has no group 1 to return and is turned away before
    // matching. With id=(\d+) the text "id=42&id=7" gives "42".
    if (!expression.isValid() || expression.captureCount() < 1)
        return QString();
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return QString();
    return match.captured(1);
}
