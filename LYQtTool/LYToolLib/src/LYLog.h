#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

// A printf-style file logger, switched on by "debug" = "true" in a settings
// file the caller names. Set it up once, before use; the switches are shared
// by the whole process.
class LYTOOLLIB_EXPORT LYLog
{
public:
    // Reads key "debug" of group from configName.
    static void setConfigName(const QString &configName, const QString &group);
    static void setLogFilePathName(const QString &path);

    // Appends "[LYLog]<time> <file> <function>():<line>  <message>" and CR LF
    // to the log file and sends the line to the debug output. The message is
    // cut at 1023 bytes and the part after the time at 1087. Always 0.
    static int logFileOut(const char *file, const char *function, int line, const char *format, ...)
        Q_ATTRIBUTE_FORMAT_PRINTF(4, 5);

private:
    static bool m_bFileOut;
    static QString m_configName;
    static QString m_filePathName;
};

} // namespace Rara
