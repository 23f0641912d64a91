/*
 * Plays the anchor's account service by answering each HTTP request from the account and frames
 * the test has set. A login with the right mobile and password hands out the fixed token, and the
 * other requests have to bring that token back before their path is looked at.
 */
#include "LYFakeAnchorAccount.h"

#include "LYJsonAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace LYTest {

LYFakeAnchorAccount::LYFakeAnchorAccount()
{
    // The handler keeps a pointer to this object, which therefore has to stay where it was built.
    m_http.setHandler([this](const LYHttpRequest &r) { return answer(r); });
}

LYHttpAnswer LYFakeAnchorAccount::answer(const LYHttpRequest &request)
{
    const QUrlQuery q = request.queryItems();
    // Full decoding lets a percent-encoded value match the plain text set by the test; a missing
    // key reads as an empty string.
    const auto value = [&](const char *key) { return q.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded); };
    // Comes before the token check, as a caller has no token until it has logged in.
    if (request.path == QLatin1String("/anchor-ajax-login")) {
        if (request.method != "POST")
            return LYHttpAnswer::make(405, "POST only");
        // The mobile and the password share one refusal, so the answer does not tell which was
        // wrong.
        if (value("mobile") != m_mobile || value("password") != m_password)
            return jsonAnswer({{QStringLiteral("code"), QStringLiteral("1")}, {QStringLiteral("msg"), QStringLiteral("账号或密码错误")}});
        return jsonAnswer({{QStringLiteral("code"), QStringLiteral("0")},
                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("token"), token()},
                                                          {QStringLiteral("account_id"), 42},
                                                          {QStringLiteral("nick_name"), QStringLiteral("主播")},
                                                          {QStringLiteral("avatar"), QStringLiteral("http://img/a.png")}}}});
    }
    // Applies to all paths but the login, so an unknown path without the token gets code "401" and
    // not the 404 at the end.
    if (value("token") != token())
        return jsonAnswer({{QStringLiteral("code"), QStringLiteral("401")}});
    if (request.path == QLatin1String("/api/pln/account/pln"))
        return jsonAnswer({{QStringLiteral("code"), QStringLiteral("0")},
                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("username"), m_roomUser},
                                                          {QStringLiteral("password"), m_roomPassword},
                                                          {QStringLiteral("channel_name"), QStringLiteral("chan")}}}});
    if (request.path == QLatin1String("/api/pln/lottery/unscraped")) {
        // The test may replace the list from its own thread while the server's thread answers, so
        // the copy is made under the lock.
        QMutexLocker l(&m_lock);
        QJsonArray data;
        for (const QString &f : qAsConst(m_unfinished))
            data.append(f);
        return jsonAnswer({{QStringLiteral("code"), QStringLiteral("0")}, {QStringLiteral("data"), data}});
    }
    return LYHttpAnswer::make(404, "not here");
}

} // namespace LYTest
