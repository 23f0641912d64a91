#include "LYFakeHuyaWeb.h"

#include <QJsonDocument>
#include <QMutexLocker>

namespace LYTest {

namespace {

LYHttpAnswer jsonAnswer(const QJsonObject &object)
{
    return LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact),
                              "application/json; charset=utf-8");
}

QJsonObject streamData(const QString &rtmp, const QString &key)
{
    return {{"rtmpAddr", rtmp}, {"rtmpKey", key}};
}

} // namespace

LYFakeHuyaWeb::LYFakeHuyaWeb()
{
    m_openAnswer = streamData(QString::fromLatin1(kRtmp), QString::fromLatin1(kRtmpKey));
    m_web.setHandler([this](const LYHttpRequest &request) { return answerWeb(request); });
    m_centre.setHandler([this](const LYHttpRequest &request) { return answerCentre(request); });
}

void LYFakeHuyaWeb::setStreamOpen(bool open)
{
    QMutexLocker lock(&m_mutex);
    m_open = open;
}

void LYFakeHuyaWeb::setOpenAnswer(const QJsonObject &data)
{
    QMutexLocker lock(&m_mutex);
    m_openAnswer = data;
}

QByteArray LYFakeHuyaWeb::centrePage(const QString &yy, const QString &name)
{
    return "<html><body><div class=\"user\"><h2 class=\"uesr_n\">" + name.toUtf8() + "</h2><em>（YY:" + yy.toUtf8()
           + "）</em></div></body></html>";
}

LYHttpAnswer LYFakeHuyaWeb::answerWeb(const LYHttpRequest &request)
{
    if (request.path == QLatin1String("/user/getUserInfo")) {
        if (request.queryItems().queryItemValue(QStringLiteral("uid")) != QLatin1String(kUid))
            return jsonAnswer({{"status", 1}, {"data", QJsonObject()}});
        return jsonAnswer({{"status", 0}, {"data", QJsonObject{{"avatar", kAvatar}, {"uid", kUid}}}});
    }
    return LYHttpAnswer::make(404, "not found");
}

LYHttpAnswer LYFakeHuyaWeb::answerCentre(const LYHttpRequest &request)
{
    QMutexLocker lock(&m_mutex);
    if (request.path == QLatin1String("/"))
        return LYHttpAnswer::make(200, centrePage(QString::fromLatin1(kYy), QString::fromUtf8(kNickname)),
                                  "text/html; charset=utf-8");
    if (request.path != QLatin1String("/index.php")
        || request.queryItems().queryItemValue(QStringLiteral("m")) != QLatin1String("ProfileSetting"))
        return LYHttpAnswer::make(404, "not found");
    const QString action = request.queryItems().queryItemValue(QStringLiteral("do"));
    if (action == QLatin1String("ajaxQueryRtmpAddr")) {
        const QJsonObject data = m_open ? streamData(QString::fromLatin1(kRtmp), QString::fromLatin1(kRtmpKey))
                                        : streamData(QString(), QString());
        return jsonAnswer({{"status", 200}, {"data", data}});
    }
    if (action == QLatin1String("ajaxGetGameInfoNew")) {
        const QJsonObject info{{"game_id", kGameId},
                               {"game_name", QString::fromUtf8(kGameName)},
                               {"live_desc", QString::fromUtf8(kLiveDesc)},
                               {"live_flag", kLiveFlag}};
        return jsonAnswer({{"status", 200}, {"data", QJsonObject{{"rtmpInfo", info}}}});
    }
    if (action == QLatin1String("ajaxGetOpenRtmpAddr"))
        return jsonAnswer({{"status", 200}, {"data", m_openAnswer}});
    return LYHttpAnswer::make(404, "not found");
}

QList<LYHttpRequest> LYFakeHuyaWeb::centreRequests(const QString &action) const
{
    QList<LYHttpRequest> found;
    for (const LYHttpRequest &r : m_centre.requests()) {
        if (r.queryItems().queryItemValue(QStringLiteral("do")) == action)
            found << r;
    }
    return found;
}

} // namespace LYTest
