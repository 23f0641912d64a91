#include "LYConfig.h"

#include "platform/LYAppDataFolder.h"

#include <QFileInfo>
#include <QSettings>
#include <utility>

namespace Rara {

LYConfig::LYConfig(QString path)
    : m_path(std::move(path))
{
}

QString LYConfig::getConfigStr(const QString &group, const QString &key) const
{
    if (!QFileInfo::exists(m_path))
        return QString();
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(group);
    const QString value = settings.value(key).toString();
    settings.endGroup();
    return value;
}

void LYConfig::setConfigStr(const QString &group, const QString &key, const QString &value) const
{
    // Made here rather than by QSettings, which follows the umask.
    LYAppDataFolder::makeFolder(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(group);
    settings.setValue(key, value);
    settings.endGroup();
    // Written to disk when settings goes out of scope.
}

QString debugIniPath()
{
    return LYAppDataFolder::file(QStringLiteral("Deveruv/debug.ini"));
}

const LYConfig &debugConfig()
{
    // Built on first use, so a file-scope object of another source file may
    // reach it during static initialisation too.
    static const LYConfig config(debugIniPath());
    return config;
}

namespace {
// Built while the library loads, as the rest of the system expects: the path
// is taken from APPDATA at load time.
[[maybe_unused]] const LYConfig &g_debugConfigAtLoad = debugConfig();
} // namespace

} // namespace Rara
