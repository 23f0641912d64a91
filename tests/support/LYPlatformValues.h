#pragma once

#include "LYBasicInterface.h"

#include <QString>
#include <QStringList>

namespace LYTest {

// What differs between a plug-in's four platform values and those of a
// platform with that key, name and icon file: images under
// "./livePlatforms/<key>Image/", buttons "platform_<key>_nor|hov|pre.png".
// Empty when nothing does.
inline QString platformValuesDifference(Rara::LYBasicInterface *iface, const QString &key, const QString &name,
                                        const QString &iconFile)
{
    const QString images = QStringLiteral("./livePlatforms/%1Image/").arg(key);
    QStringList buttons;
    for (const char *state : {"nor", "hov", "pre"})
        buttons << images + QStringLiteral("platform_%1_%2.png").arg(key, QLatin1String(state));
    if (iface->getPlatformKey() != key)
        return QStringLiteral("key ") + iface->getPlatformKey();
    if (iface->getPlatformName() != name)
        return QStringLiteral("name ") + iface->getPlatformName();
    if (iface->getIconPath() != images + iconFile)
        return QStringLiteral("icon ") + iface->getIconPath();
    if (iface->getButtonImages() != buttons)
        return QStringLiteral("buttons ") + iface->getButtonImages().join(QLatin1Char(' '));
    return QString();
}

} // namespace LYTest
