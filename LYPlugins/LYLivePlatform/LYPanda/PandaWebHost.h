#pragma once

#include <QString>

class LYCurlSimple;

// The two requests on the web host ("panda.web") that carry the login
// cookie, as the live start and the channel dialog make them. Blocking.
namespace PandaWebHost {

// The logged-in anchor as the user request names them.
struct User
{
    QString roomId;
    QString token; // a secret: never logged
    QString nickName;
    QString avatar;
};

// GET /ajax_get_myinfo; empty values when the request fails or the answer
// lacks them.
User user(LYCurlSimple &curl, const QString &cookie);

// POST path with the form body (its values encoded already). The answer's
// body, or the transfer's error text when it failed (then false).
bool post(LYCurlSimple &curl, const QString &path, const QString &body, const QString &cookie, QString *answer);

} // namespace PandaWebHost
