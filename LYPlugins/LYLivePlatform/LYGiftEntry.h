#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>

// One gift of a platform's gift table, read out of its JSON object once,
// when the table loads, so a gift message costs a hash look-up.
struct LYGiftEntry
{
    QString id;
    QString name;     // "name" when it is a text, else empty
    QString iconUrl;  // "iconUrl" when it is a text, else empty
    QJsonValue price; // "price" as the table has it: each writer reads it its own way
    bool inTable = false; // false: the stand-in for an id the table lacks

    // "price" read as number or text, as the platforms send it: a number, or
    // a number's text; anything else 0.
    double priceNumber() const
    {
        bool ok = price.isDouble();
        const double d = ok ? price.toDouble() : price.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0.0;
    }

    static LYGiftEntry fromObject(const QString &id, const QJsonObject &object, bool inTable = true)
    {
        LYGiftEntry entry;
        entry.id = id;
        const QJsonValue name = object.value(QLatin1String("name"));
        if (name.isString())
            entry.name = name.toString();
        const QJsonValue icon = object.value(QLatin1String("iconUrl"));
        if (icon.isString())
            entry.iconUrl = icon.toString();
        entry.price = object.value(QLatin1String("price"));
        entry.inTable = inTable;
        return entry;
    }
};
