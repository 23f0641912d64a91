#pragma once

#include <QString>
#include <QUrl>
#include <QVector>

#include <initializer_list>
#include <mutex>

// A platform's services.ini addresses: its keys with their defaults, and the
// origin of a setting, on which the platform's fixed paths are put.
namespace LYPlatformAddress {

struct Entry
{
    QString key;
    const char *defaultValue; // "" where the platform has no public address
};

// One platform's addresses: every services.ini key it reads, with its
// default, in one table. Every read through the table registers all of its
// keys first (once per load of the plug-in), so no part of a plug-in reads
// one of its keys without the default, whichever part comes first.
class Table
{
public:
    Table(std::initializer_list<Entry> entries);

    // Registers every key with its default; cheap after the first call.
    void registerAll() const;
    // key as it is, registered: what a platform's key accessors hand out.
    QString key(const QString &key) const;

    // origin(), webUrl() and siteDomain() below, registered first: the
    // platform's fixed paths go on the setting's origin, its own path never
    // counts. origin() takes http(s) unless told otherwise.
    QString origin(const QString &key, std::initializer_list<const char *> schemes = {"http", "https"}) const;
    QString url(const QString &key, const QString &path, const QString &query = QString()) const;
    QString siteDomain(const QString &key) const;
    // origin(key, schemes) + path, for hosts reached by other schemes (a
    // chat endpoint, an ingest); empty when there is no origin.
    QString endpoint(const QString &key, std::initializer_list<const char *> schemes, const QString &path) const;
    // The setting as a URL (Rara::LYServiceConfig::url), registered first.
    QUrl setting(const QString &key, int defaultPort = -1) const;

private:
    QVector<Entry> m_entries;
    mutable std::once_flag m_registered;
};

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
// The value percent-encoded as UTF-8, for a path segment or a query.
QString encoded(const QString &value);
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
