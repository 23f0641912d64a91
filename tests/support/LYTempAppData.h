#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace LYTest {

// A fresh app-data folder for one test function: APPDATA points at it while
// the object lives and at the previous value afterwards. Code that reads
// APPDATA when called (not when loaded) sees the new folder.
class LYTempAppData
{
public:
    LYTempAppData();
    ~LYTempAppData();
    LYTempAppData(const LYTempAppData &) = delete;
    LYTempAppData &operator=(const LYTempAppData &) = delete;

    QString path() const { return m_dir.path(); }
    // path() + "/" + relative; the file's folder is created.
    QString file(const QString &relative) const;
    // Writes <app-data>/Deveruv/services.ini with the given [Addresses]
    // entries (key -> base address) and [Limits] entries.
    void writeServices(const QList<QPair<QString, QString>> &addresses,
                       const QList<QPair<QString, int>> &limits = {}) const;
    // Writes <app-data>/Deveruv/debug.ini group ENV with the given key/values.
    void writeDebugIni(const QList<QPair<QString, QString>> &env) const;
    // Waits, processing events, until a chat receiver's gift table from the
    // service is in use: its cache file (Deveruv/DanMuGiftJson/<file>) is
    // written only then. A gift that comes earlier gets the default entry.
    bool waitForGiftTable(const QString &cacheFileName, int timeoutMs = 30000) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace LYTest
