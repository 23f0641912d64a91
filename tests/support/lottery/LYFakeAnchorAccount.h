#pragma once

#include "LYFakeHttpServer.h"

#include <QMutex>
#include <QString>
#include <QStringList>

namespace LYTest {

// The anchor's account API on loopback HTTP, one server for both of its
// bases (login service and lottery API):
//   POST /anchor-ajax-login?mobile=&password=   "code" "0" and a token for the
//        known mobile and password, else "code" "1" with a "msg"
//   GET  /api/pln/account/pln?token=            the account record for that token
//   GET  /api/pln/lottery/unscraped?token=      the scripted unfinished frames
// Any path can be scripted with a raw answer or a stall instead.
class LYFakeAnchorAccount
{
public:
    LYFakeAnchorAccount();

    bool listen() { return m_http.listen(); }
    QString base() const { return m_http.urlText(QStringLiteral("/")).chopped(1); }

    void setAccount(const QString &mobile, const QString &password) { m_mobile = mobile; m_password = password; }
    // The room-service account the account record carries.
    void setRoomAccount(const QString &username, const QString &password) { m_roomUser = username; m_roomPassword = password; }
    void setUnfinished(const QStringList &frames) { QMutexLocker l(&m_lock); m_unfinished = frames; }
    void setAnswer(const QString &path, const LYHttpAnswer &answer) { m_http.setAnswer(path, answer); }

    static QString token() { return QStringLiteral("tok-anchor"); }
    LYFakeHttpServer &http() { return m_http; }

private:
    LYHttpAnswer answer(const LYHttpRequest &request);

    QMutex m_lock;
    QString m_mobile = QStringLiteral("13800000000");
    QString m_password = QStringLiteral("pw");
    QString m_roomUser = QStringLiteral("anchor-sdk");
    QString m_roomPassword = QStringLiteral("room-pw");
    QStringList m_unfinished;
    // Last, so that it is the first to go: its thread stops answering
    // before the state its handler reads is destroyed.
    LYFakeHttpServer m_http;
};

} // namespace LYTest
