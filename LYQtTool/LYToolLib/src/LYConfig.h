#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

// One INI file, read and written by group and key. Every call opens the file
// afresh, so a value written by another object or process is seen at once.
class LYTOOLLIB_EXPORT LYConfig
{
public:
    explicit LYConfig(QString path);

    // The value, or the empty text when the file, group or key is missing.
    // A missing file is not created.
    QString getConfigStr(const QString &group, const QString &key) const;
    // Stores value under group/key, creating the file when needed and keeping
    // the file's other groups and keys. A file that cannot be written loses
    // the value without a report.
    void setConfigStr(const QString &group, const QString &key, const QString &value) const;

    QString path() const { return m_path; }

private:
    QString m_path;
};

// <app-data>/Deveruv/debug.ini, computed when asked.
LYTOOLLIB_EXPORT QString debugIniPath();

// The library's object on debug.ini, built while the library is loaded; the
// blocking HTTP client reads "ENV"/"proxy" through it on every request.
LYTOOLLIB_EXPORT const LYConfig &debugConfig();

} // namespace Rara
