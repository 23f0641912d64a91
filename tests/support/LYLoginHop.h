#pragma once

#include "LYFakeHttpServer.h"

#include <QList>

namespace LYTest {

// The way a fake site's "log in" link takes: /login/go sends the browser to
// /login/foreign on the same server under the name "localhost" (another site
// to the browser), which sets foreignCookies there and sends it back to
// /login/ok on 127.0.0.1, where the site's own cookies are set. True, with
// the answer, for those two paths.
inline bool answerLoginHop(const LYHttpRequest &request, quint16 port, const QList<QByteArray> &foreignCookies,
                           LYHttpAnswer *answer)
{
    const QByteArray portText = QByteArray::number(port);
    if (request.path == QLatin1String("/login/go")) {
        *answer = LYHttpAnswer::make(302, "");
        answer->header("Location", "http://localhost:" + portText + "/login/foreign");
        return true;
    }
    if (request.path == QLatin1String("/login/foreign")) {
        *answer = LYHttpAnswer::make(302, "");
        answer->header("Location", "http://127.0.0.1:" + portText + "/login/ok");
        for (const QByteArray &c : foreignCookies)
            answer->cookie(c + "; Path=/");
        return true;
    }
    return false;
}

} // namespace LYTest
