/*
 * Ties one settings key and its default address to the shared address table, and reads the host's
 * JSON answers. Origins and addresses are looked up per call, not kept here.
 */
#include "ZhanqiWebHost.h"

#include "LYJsonText.h"
#include "LYPlatformAddress.h"

#include <QJsonValue>

namespace {

const char kWeb[] = "zhanqi.web";

const LYPlatformAddress::Table addresses{{kWeb, "https://www.zhanqi.tv"}};

} // namespace

void ZhanqiWebHost::registerAddresses() { addresses.registerAll(); }
QString ZhanqiWebHost::settingKey() { return addresses.key(kWeb); }
QString ZhanqiWebHost::origin() { return addresses.origin(kWeb); }
QString ZhanqiWebHost::url(const QString &path, const QString &query) { return addresses.url(kWeb, path, query); }

QString ZhanqiWebHost::text(const QJsonObject &object, const QString &key)
{
    return LYJsonText::text(object.value(key), 15);
}

QJsonObject ZhanqiWebHost::data(const QString &answer)
{
    // An answer that lacks a "data" object gives an empty one, so callers can read fields without
    // checking first.
    return LYJsonText::readObject(answer).value(QStringLiteral("data")).toObject();
}
