#pragma once

#include "LYToolLibGlobal.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reads and writes one top-level member of a JSON text held in a QString.
// Every call parses the whole text again; nothing is cached, so one object
// may be used from any number of threads at once.
//
// Getters give a failure value for a missing key, a member of another type,
// a null member, unparsable text or a top level that is not an object: the
// empty text, except getInt, which gives "-1". Getters stop reading at the
// first NUL character of the text.
//
// Setters parse the text with its line feeds removed; text that does not
// parse as an object is replaced by a fresh object. They write the object
// back indented by four blanks, members in ascending key order, with a final
// line feed.
class LYTOOLLIB_EXPORT LYResolveJson
{
public:
    // The module's shared instance, used from all of its threads. Hidden and
    // inline on purpose, like LYTranslation::instance(): each plug-in or
    // program that includes this header keeps an instance of its own.
    Q_DECL_HIDDEN static LYResolveJson *instance()
    {
        static LYResolveJson shared;
        return &shared;
    }

    QString getString(QString json, QString key) const;
    // An integral number within 32 bits gives its digits; any other number "0".
    QString getInt(QString json, QString key) const;
    // Six significant digits ("1.23457e+08" for 123456789).
    QString getDouble(QString json, QString key) const;
    QString getBool(QString json, QString key) const;
    // The member's object as indented JSON text.
    QString getObject(QString json, QString key) const;
    // Strings as they stand, objects and arrays as indented JSON text,
    // numbers as integer digits; booleans and nulls leave no entry.
    QStringList getArray(QString json, QString key) const;
    // The same for a text that is itself an array.
    QStringList getArrayWithoutKey(QString json) const;

    void setString(QString &json, QString key, QString value) const;
    void setInt(QString &json, QString key, int value) const;
    // Written as a JSON string of six significant digits, so getString (not
    // getDouble) reads it back.
    void setDouble(QString &json, QString key, double value) const;
    // objectJson that is not an object's text writes an empty object.
    void setObject(QString &json, QString key, QString objectJson) const;
    // Every entry is taken as an object's text; other entries become {}.
    void setArray(QString &json, QString key, QStringList elements) const;
    // Rewrites json without key; json that is not an object's text is left
    // as it is.
    void deleteForObject(QString &json, QString key) const;

    // Capture group 1 of the first match of pattern in text; the empty text
    // when nothing matches, the group did not take part, or the pattern is
    // invalid.
    QString regexFrom(QString text, QString pattern) const;

private:
    QJsonObject getJsonObjectFromString(QString text) const;
};
