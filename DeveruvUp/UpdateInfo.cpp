/*
 * Reads the update description into four texts, cutting the file at its first NUL byte before the
 * JSON lookups. It reports no errors: a missing file gives empty fields, which callers must
 * handle.
 */
#include "UpdateInfo.h"

#include "LYResolveJson.h"
#include "platform/LYAppDataFolder.h"

#include <QFile>

QString UpdateInfo::defaultPath()
{
    return Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/updateInfo"));
}

UpdateInfo UpdateInfo::read(const QString &path)
{
    UpdateInfo out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Read whole, since the cut below needs the raw bytes before they are decoded.
    QByteArray bytes = file.readAll();
    // The text ends at the first NUL byte, as the main program writes it.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QString text = QString::fromUtf8(bytes);
    const LYResolveJson *json = LYResolveJson::instance();
    out.built = json->getString(text, QStringLiteral("built"));
    out.url = json->getString(text, QStringLiteral("url"));
    out.version = json->getString(text, QStringLiteral("version"));
    out.info = json->getString(text, QStringLiteral("info"));
    return out;
}
