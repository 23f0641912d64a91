#pragma once

#include "LYToolLibGlobal.h"

#include <QString>
#include <QStringList>

namespace Rara {

// The machine's registry keys, Linux form: one INI file read and written
// through QSettings, one group per key. The file is $DEVERUV_REGISTRY when
// that names an absolute path, else $XDG_CONFIG_HOME/Deveruv/registry.ini
// (~/.config/Deveruv/registry.ini). It lies outside the app-data folder, as
// the registry lies outside the user's data: removing the user's data keeps
// the installation's values. Texts are stored as UTF-8.
//
// Every call opens the file anew, so the installer, the updater and the
// uninstaller may use it in turn while each runs.
class LYTOOLLIB_EXPORT LYRegistryStore
{
public:
    // The installation's uninstall entry: DisplayVersion, DisplayVersionType,
    // DeveruvPath (the main program), UninstallString (the uninstaller).
    static QString uninstallKey();
    static QString filePath();

    explicit LYRegistryStore(const QString &key);

    QString key() const { return m_key; }
    // The value's text; empty when the file, the key or the value is missing.
    QString value(const QString &name) const;
    bool contains(const QString &name) const;
    QStringList names() const;
    // Writes one value, creating the file and its folder when needed. False
    // when the file could not be written (or the name is empty).
    bool setValue(const QString &name, const QString &text);
    // Removes every value and subkey of the key; the rest of the file stays.
    bool clear();

private:
    QString m_key;
};

} // namespace Rara
