/*
 * Each access builds a short-lived KeyFile on the current path, enters the key's group and works
 * there. Reads stop early with an empty answer when the file is missing; writes go through
 * finish(), whose result tells whether the file took them.
 */
#include "platform/LYRegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Rara {

namespace {

// Opens the file for one call; nothing is cached between calls.
class KeyFile
{
public:
    explicit KeyFile(const QString &key)
        : settings(LYRegistryStore::filePath(), QSettings::IniFormat)
    {
        // Set before any access, since the codec governs how the file's text is decoded.
        settings.setIniCodec("UTF-8");
        settings.beginGroup(key);
    }
    bool finish()
    {
        settings.endGroup();
        // QSettings holds changes in memory, so status() can report a failed write only after
        // sync().
        settings.sync();
        return settings.status() == QSettings::NoError;
    }
    QSettings settings;
};

} // namespace

QString LYRegistryStore::uninstallKey()
{
    return QStringLiteral("Uninstall.Deveruv");
}

QString LYRegistryStore::filePath()
{
    const QString set = QString::fromLocal8Bit(qgetenv("DEVERUV_REGISTRY"));
    // An unset variable gives an empty text, which is not absolute, so it falls through to the
    // config folder like a relative one.
    if (QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const QString base = QDir::isAbsolutePath(config) ? config : QDir::homePath() + QLatin1String("/.config");
    return QDir::cleanPath(base + QLatin1String("/Deveruv/registry.ini"));
}

LYRegistryStore::LYRegistryStore(const QString &key)
    : m_key(key)
{
}

QString LYRegistryStore::value(const QString &name) const
{
    if (name.isEmpty() || !QFileInfo::exists(filePath()))
        return QString();
    KeyFile file(m_key);
    return file.settings.value(name).toString();
}

bool LYRegistryStore::contains(const QString &name) const
{
    if (name.isEmpty() || !QFileInfo::exists(filePath()))
        return false;
    KeyFile file(m_key);
    return file.settings.contains(name);
}

QStringList LYRegistryStore::names() const
{
    if (!QFileInfo::exists(filePath()))
        return {};
    KeyFile file(m_key);
    return file.settings.allKeys();
}

bool LYRegistryStore::setValue(const QString &name, const QString &text)
{
    if (name.isEmpty() || m_key.isEmpty())
        return false;
    KeyFile file(m_key);
    file.settings.setValue(name, text);
    return file.finish();
}

bool LYRegistryStore::clear()
{
    // With an empty key no group is entered, and the removal below would wipe the whole file.
    if (m_key.isEmpty())
        return false;
    if (!QFileInfo::exists(filePath()))
        return true;
    KeyFile file(m_key);
    file.settings.remove(QString());
    return file.finish();
}

} // namespace Rara
