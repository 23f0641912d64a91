#pragma once

#include "LYBasicInterface.h"
#include "LYServiceConfig.h"
#include "LYTempAppData.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace LYTest {

// What differs between a plug-in's four platform values and those of a
// platform with that key, name and icon file: images under
// "./livePlatforms/<key>Image/", buttons "platform_<key>_nor|hov|pre.png".
// Empty when nothing does; else the value, what it is and what it should be.
inline QString platformValuesDifference(Rara::LYBasicInterface *iface, const QString &key, const QString &name,
                                        const QString &iconFile)
{
    const QString images = QStringLiteral("./livePlatforms/%1Image/").arg(key);
    QStringList buttons;
    for (const char *state : {"nor", "hov", "pre"})
        buttons << images + QStringLiteral("platform_%1_%2.png").arg(key, QLatin1String(state));
    const auto differs = [](const char *what, const QString &is, const QString &should) {
        return QStringLiteral("%1 \"%2\", expected \"%3\"").arg(QLatin1String(what), is, should);
    };
    if (iface->getPlatformKey() != key)
        return differs("key", iface->getPlatformKey(), key);
    if (iface->getPlatformName() != name)
        return differs("name", iface->getPlatformName(), name);
    if (iface->getIconPath() != images + iconFile)
        return differs("icon", iface->getIconPath(), images + iconFile);
    if (iface->getButtonImages() != buttons)
        return differs("buttons", iface->getButtonImages().join(QLatin1Char(' ')), buttons.join(QLatin1Char(' ')));
    return QString();
}

// What differs between the addresses a plug-in brings and the given keys
// with their defaults (an empty one: no guessed host), read with no
// services.ini: a key the tool library does not know, or another default.
// Empty when nothing does.
inline QString addressDefaultsDifference(const QList<QPair<QString, QString>> &defaults)
{
    const LYTempAppData noFile;
    for (const auto &d : defaults) {
        if (!Rara::LYServiceConfig::isKnownAddress(d.first))
            return d.first + QStringLiteral(" unknown");
        const QString address = Rara::LYServiceConfig::address(d.first);
        if (address != d.second)
            return QStringLiteral("%1 \"%2\", expected \"%3\"").arg(d.first, address, d.second);
    }
    return QString();
}

} // namespace LYTest
