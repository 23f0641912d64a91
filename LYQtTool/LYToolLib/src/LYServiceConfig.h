#pragma once

#include "LYToolLibGlobal.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace Rara {

// The one place where the addresses of outside parties (platform sites, chat
// servers, gift-list service, ...) and the network time limits are read.
//
// File: <app-data>/Deveruv/services.ini (see the README for every key).
//   [Addresses]  key = base address, scheme://host[:port][/path]
//   [Limits]     key = whole number (milliseconds unless the key says otherwise)
// A key missing from the file takes its built-in default; a key present but
// empty means "this service has no address here": callers report a clear
// error and do nothing else. The file is read afresh on every call, so a test
// or a user can change it while the program runs.
//
// The library knows the defaults of the keys it uses itself; a plug-in
// registers its own keys (registerAddress) before it reads them, so that a
// new platform brings its defaults along instead of editing this library.
// A key nobody registered has no default (the empty text).
class LYTOOLLIB_EXPORT LYServiceConfig
{
public:
    static QString filePath();

    // The base address for key, or the empty text when none is configured.
    static QString address(const QString &key);

    // address(key) as a URL. When the setting names no port, defaultPort is
    // used (if >= 0); a non-empty path replaces the setting's own path.
    // An empty or unparsable setting gives an invalid QUrl.
    static QUrl url(const QString &key, int defaultPort = -1, const QString &path = QString());

    // A number of group [Limits]; fallback when missing, empty or not a number.
    static int limit(const QString &key, int fallback);

    // group [TLS] key "caFile": a CA bundle (PEM) that HTTPS clients trust
    // instead of the system's; empty when not set.
    static QString caFile();

    // A text setting of any other group (for example [Update] publicKey),
    // without leading and trailing blanks; empty when missing.
    static QString text(const QString &group, const QString &key);

    // Makes key known with its built-in default. Registering a known key
    // again with the same default changes nothing; with another default it
    // is refused (the first default stays) and a warning names the key.
    // True when the key's default is now defaultValue. Safe from any thread.
    static bool registerAddress(const QString &key, const QString &defaultValue);
    static bool isKnownAddress(const QString &key);

    // Every known key (the library's and those registered so far), for
    // documentation and tests.
    static QStringList knownAddressKeys();
    // The key's built-in default; empty for an unknown key.
    static QString defaultAddress(const QString &key);
};

} // namespace Rara
