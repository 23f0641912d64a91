/*
 * Lets the user set a title and nothing else. initRtmpType puts an empty "rtmpType" into the
 * choice, and setLiveInfo passes the choice to applyTitle through runTask, whose result goes to
 * runSetLiveInfo. A title counts as applied when the request went through and isApplied accepts
 * the answer.
 */
#include "InkeLiveChannel.h"

#include "InkeWebApi.h"
#include "LYCurlSimple.h"
#include "LYJsonText.h"
#include "LYResolveJson.h"
#include "LYSessionLog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Sends the title; the platform's answer, which names the stream, stays out
// of the log.
bool applyTitle(const QString &setting, const QString &cookie, const QString &videoVH)
{
    const QString title = LYResolveJson::instance()->getString(setting, QStringLiteral("roomName"));
    LYCurlSimple curl;
    QString answer;
    // The live start posts to the same path with an empty title; here the title is filled in.
    const bool sent = InkeWebApi::postOpenApi(
        curl, QStringLiteral("/stream/get_pull_stream"),
        InkeWebApi::pullStreamBody(InkeWebApi::orientationOf(videoVH), title), cookie, &answer);
    const bool applied = sent && InkeLiveChannel::isApplied(answer);
    LY_SLOG << QStringLiteral("channel: title %1").arg(applied ? QLatin1String("applied") : QLatin1String("refused"));
    return applied;
}

} // namespace

InkeLiveChannel::InkeLiveChannel(QWidget *parent) : LYBasicLiveChannel(parent)
{
    // No category: the first button area stays, empty.
    channelForm->label->hide();
    hideLowerLevels();
    channelForm->widget_define->hide();
}

bool InkeLiveChannel::initRtmpType()
{
    LYResolveJson::instance()->setString(chosenSetting, QStringLiteral("rtmpType"), QString());
    channelForm->stackedWidget->setCurrentIndex(0);
    return true;
}

void InkeLiveChannel::setLiveInfo(QString ret, QString cookie, QString videoVH)
{
    // The strings are captured by value because the task can outlive this call's parameters.
    runTask([ret, cookie, videoVH]() { return applyTitle(ret, cookie, videoVH); },
            [this](bool isSuccess) { runSetLiveInfo(isSuccess); });
}

bool InkeLiveChannel::isApplied(const QString &answer)
{
    // The comparison is exact: "Success", a missing "msg" or an answer that is no JSON object all
    // count as refused.
    const QJsonDocument doc = LYJsonText::read(answer.toUtf8());
    return doc.isObject() && doc.object().value(QLatin1String("msg")).toString() == QLatin1String("success");
}
