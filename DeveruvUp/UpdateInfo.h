#pragma once

#include <QString>

// The update description the main program writes before it starts the
// updater: <app-data>/Deveruv/updateInfo, a JSON object in UTF-8. Each key is
// read as a string; anything else (no file, no object, another type) reads
// as the empty text. The updater never writes the file.
struct UpdateInfo
{
    QString built;   // edition of the new version: DisplayVersionType
    QString url;     // package address
    QString version; // DisplayVersion and the window's version label
    QString info;    // release notes

    static QString defaultPath();
    static UpdateInfo read(const QString &path = defaultPath());
};
