#pragma once

#include <QJsonObject>
#include <QString>

// The platform's web host, read from services.ini "zhanqi.web" on every call.
// The key and its default (https://www.zhanqi.tv) belong to this plug-in:
// settingKey() registers them, and every read here goes through it.
class ZhanqiWebHost
{
public:
    // Registers the key with its default; cheap after the first call.
    static void registerAddresses();
    // "zhanqi.web", registered.
    static QString settingKey();

    // "scheme://host[:port]" of the setting; empty when the setting is empty
    // or not an http(s) address.
    static QString origin();

    // origin() + path (percent-encoded already; the setting's own path is
    // not used) + "?" + query when one is given; empty when origin() is.
    static QString url(const QString &path, const QString &query = QString());

    // A member of one of the web host's JSON answers as text: strings as they
    // stand, numbers as decimal digits (the platform gives some figures as
    // numbers), anything else empty.
    static QString text(const QJsonObject &object, const QString &key);
    // The "data" object of an answer; empty when the text has none.
    static QJsonObject data(const QString &answer);
};
