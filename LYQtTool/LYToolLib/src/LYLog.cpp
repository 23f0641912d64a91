/*
 * Formats a printf-style message, puts the place and time before it, and appends the line to a
 * file that is opened and closed again on each call. Nothing is formatted until setConfigName has
 * found the switch on. While no path has been set, the line goes to the debug output alone.
 */
#include "LYLog.h"

#include "LYConfig.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <cstdarg>
#include <cstdio>

namespace Rara {

bool LYLog::m_bFileOut = false;
QString LYLog::m_configName;
QString LYLog::m_filePathName;

void LYLog::setConfigName(const QString &configName, const QString &group)
{
    m_configName = configName;
    // Read once here, so a later change of the setting counts only after another call. The
    // comparison is exact: a value of "True" or "1" leaves logging off.
    m_bFileOut = LYConfig(configName).getConfigStr(group, QStringLiteral("debug")) == QLatin1String("true");
}

void LYLog::setLogFilePathName(const QString &path)
{
    m_filePathName = path;
}

int LYLog::logFileOut(const char *file, const char *function, int line, const char *format, ...)
{
    if (!m_bFileOut)
        return 0;

    char message[1024] = {0};
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    char body[1088] = {0};
    std::snprintf(body, sizeof body, "%s %s():%d  %s", file ? file : "", function ? function : "", line,
                  message);

    const QString text = QStringLiteral("[LYLog]")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss "))
        + QString::fromLatin1(body);

    // An empty name is no file; QFile would only complain about it.
    if (!m_filePathName.isEmpty()) {
        QFile out(m_filePathName);
        if (out.open(QIODevice::Append)) {
            QTextStream stream(&out);
            stream << text << "\r\n";
            stream.flush();
            out.close();
        }
    }
    qDebug().noquote() << text;
    return 0;
}

} // namespace Rara
