#pragma once

#include <QDebug>
#include <QString>
#include <QUrl>

#include <initializer_list>

// Diagnostics of the websocket clients, kept behind two macros so that the
// session-log statements can be pointed at the session log in one place.
//
// LY_WS_SESSION_LOG(piece, ...): one session-log entry, a header line
// (time, source, function, line) followed by one line per piece.
// LY_WS_DEBUG: the ordinary debug output.
namespace Rara {
namespace LYWebSocketLog {

inline void entry(const char *file, const char *function, int line,
                  std::initializer_list<QString> pieces)
{
    qDebug().noquote() << QStringLiteral("%1 %2():%3")
                              .arg(QString::fromLocal8Bit(file), QString::fromLatin1(function))
                              .arg(line);
    for (const QString &piece : pieces)
        qDebug().noquote() << piece;
}

// The address as it may be logged: no user, password, query or fragment,
// which is where tokens and keys travel.
inline QString safeAddress(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode)
        .toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace LYWebSocketLog
} // namespace Rara

#define LY_WS_SESSION_LOG(...) \
    ::Rara::LYWebSocketLog::entry(__FILE__, Q_FUNC_INFO, __LINE__, {__VA_ARGS__})
#define LY_WS_DEBUG qDebug().noquote()
