#pragma once

#include <QString>

#include <initializer_list>

// A platform's services.ini addresses: its keys with their defaults, and the
// origin of a setting, on which the platform's fixed paths are put.
namespace LYPlatformAddress {

struct Entry
{
    QString key;
    const char *defaultValue; // "" where the platform has no public address
};

// Registers every key with its default; false when some key was already
// known with another default (the others are registered all the same).
bool registerAll(std::initializer_list<Entry> entries);

// "scheme://host[:port]" of the setting, scheme in lower case, without path,
// query or user; empty when the setting is empty, invalid, names no host or
// has a scheme outside schemes (an empty list allows any).
QString origin(const QString &key, std::initializer_list<const char *> schemes);
inline QString webOrigin(const QString &key) { return origin(key, {"http", "https"}); }

// webOrigin(key) + path (+ "?" + query); empty when there is no origin. The
// path and query must be encoded already.
QString webUrl(const QString &key, const QString &path, const QString &query = QString());
// "name=<value percent-encoded as UTF-8>", for queries and form bodies.
QString param(const QString &name, const QString &value);
// The registrable domain of an http(s) setting's host; empty when unset.
QString siteDomain(const QString &key);

// The room number of a room address: the digits of the first "/" in its path
// followed by 1 to 15 ASCII digits (the first 15 of a longer run); empty when
// there is none. The path is what follows the host of an address with
// "scheme://" or "//", else the whole text, up to "?" or "#": digits of a
// host (127.0.0.1), a port or a query never count.
QString roomNumberOf(const QString &roomAddress);

// A room address as the user gave it, ready to fetch: an http(s) address as
// it is; one without a scheme ("www.site.com/123", "//www.site.com/123")
// with the scheme of the web-host setting webKey. Empty for any other
// scheme, for what names no host, and for an address without a scheme while
// that setting is unset.
QString roomPageUrl(const QString &room, const QString &webKey);

} // namespace LYPlatformAddress
