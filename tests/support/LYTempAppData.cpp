/*
 * Points the process's APPDATA at a temporary folder, fills in the ini files below it and restores
 * the variable at the end. Both writers get their paths from file(), which creates the parent
 * folder first, so they work in a folder that is still empty. The environment belongs to the whole
 * process, so objects that overlap must go in the reverse order of their making.
 */
#include "LYTempAppData.h"

#include "LYWaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace LYTest {

LYTempAppData::LYTempAppData()
    : m_previous(qgetenv("APPDATA")), m_hadPrevious(qEnvironmentVariableIsSet("APPDATA"))
{
    qputenv("APPDATA", QFile::encodeName(m_dir.path()));
}

LYTempAppData::~LYTempAppData()
{
    // qgetenv gives an empty array for an unset variable and for an empty one, so the flag decides
    // between restoring and unsetting.
    if (m_hadPrevious)
        qputenv("APPDATA", m_previous);
    else
        qunsetenv("APPDATA");
}

QString LYTempAppData::file(const QString &relative) const
{
    const QString full = m_dir.path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    return full;
}

void LYTempAppData::writeServices(const QList<QPair<QString, QString>> &addresses,
                                  const QList<QPair<QString, int>> &limits) const
{
    // QSettings writes its changes out when s is destroyed, so the file is complete once this
    // method returns.
    QSettings s(file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Addresses"));
    for (const auto &a : addresses)
        s.setValue(a.first, a.second);
    s.endGroup();
    s.beginGroup(QStringLiteral("Limits"));
    for (const auto &l : limits)
        s.setValue(l.first, QString::number(l.second));
    s.endGroup();
}

void LYTempAppData::writeDebugIni(const QList<QPair<QString, QString>> &env) const
{
    QSettings s(file(QStringLiteral("Deveruv/debug.ini")), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("ENV"));
    for (const auto &e : env)
        s.setValue(e.first, e.second);
    s.endGroup();
}

bool LYTempAppData::waitForGiftTable(const QString &cacheFileName, int timeoutMs) const
{
    // Built without file(), so that waiting creates no folder.
    const QString cache = m_dir.path() + QStringLiteral("/Deveruv/DanMuGiftJson/") + cacheFileName;
    return waitFor([&cache] { return QFileInfo::exists(cache); }, timeoutMs);
}

} // namespace LYTest
