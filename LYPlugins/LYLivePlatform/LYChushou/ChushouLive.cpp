/*
 * Queues live starts on the worker's thread and bridges them to the channel dialog on the owner's
 * thread. Each job runs ChushouLiveStart::run and gives it a question that goes through
 * askOwner(). The answer crosses the threads as one JSON text and is unpacked again on the
 * worker's side.
 */
#include "ChushouLive.h"

#include "LYResolveJson.h"
#include "LYSessionLog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kRoomName = QStringLiteral("roomName");
const QString kRtmpType = QStringLiteral("rtmpType");

QString choiceText(const ChushouLiveStart::Choice &choice)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{kRoomName, choice.roomName}, {kRtmpType, choice.rtmpType}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

ChushouLive::ChushouLive(Callback callback, Chooser chooser)
    : m_callback(std::move(callback)), m_chooser(std::move(chooser))
{
}

ChushouLive::~ChushouLive()
{
    // Must happen here, while the callback, the chooser and the pause still exist: a running job
    // reads them through this object.
    stopAndJoin();
}

void ChushouLive::startLive(QString cookie, QString roomName, QString rtmpType)
{
    LY_SLOG << "**************" << rtmpType << roomName;
    post([this, cookie, roomName, rtmpType] {
        const Chooser chooser = m_chooser;
        const auto ask = [this, chooser](const QString &url, const QString &pageCookie) {
            // The question holds copies only: a stop may end the wait while
            // the dialog still runs.
            const QString answer = askOwner(
                [chooser, url, pageCookie] {
                    return choiceText(chooser ? chooser(url, pageCookie) : ChushouLiveStart::Choice());
                },
                choiceText({QStringLiteral("LYClose"), QStringLiteral("LYClose")}));
            LYResolveJson *json = LYResolveJson::instance();
            LY_SLOG << "---------------SelectRtmpTypeFinish------------------";
            return ChushouLiveStart::Choice{json->getString(answer, kRoomName), json->getString(answer, kRtmpType)};
        };
        const std::optional<QString> record =
            ChushouLiveStart::run(cookie, roomName, rtmpType, ask, m_pauseMs.load());
        if (record && m_callback)
            m_callback(*record);
    });
}
