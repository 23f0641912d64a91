#include "LongzhuLive.h"

#include "LYResolveJson.h"
#include "LYSessionLog.h"

namespace {

QString closedChoice()
{
    QString choice;
    LYResolveJson::instance()->setString(choice, QStringLiteral("roomName"), QStringLiteral("LYClose"));
    LYResolveJson::instance()->setString(choice, QStringLiteral("rtmpType"), QStringLiteral("LYClose"));
    return choice;
}

} // namespace

LongzhuLive::LongzhuLive(std::function<void(QString)> callback, ChannelDialog channelDialog)
    // A start the user called off has no record to hand on.
    : Rara::LYLiveStartWorker([callback = std::move(callback)](QString record) {
        if (!record.isEmpty() && callback)
            callback(record);
    })
    , m_channelDialog(std::move(channelDialog))
{
}

LongzhuLive::~LongzhuLive()
{
    stopAndJoin();
}

void LongzhuLive::startLive(QString cookie, QString roomName, QString rtmpType)
{
    startJob({cookie, roomName, rtmpType});
    LY_SLOG << "live start queued";
}

void LongzhuLive::setPauses(int beforeSetMs, int beforeReadMs)
{
    m_beforeSetMs = beforeSetMs;
    m_beforeReadMs = beforeReadMs;
}

QString LongzhuLive::runJob(const QStringList &arguments)
{
    LongzhuLiveStart::Pauses pauses;
    pauses.beforeSetMs = m_beforeSetMs;
    pauses.beforeReadMs = m_beforeReadMs;
    // The dialog runs on the owner's thread; this job waits for its choice.
    // The question holds copies only: a stop answers it as a closed dialog.
    const ChannelDialog dialog = m_channelDialog;
    const auto ask = [this, dialog](const QString &settingsUrl, const QString &cookie) {
        if (!dialog)
            return closedChoice();
        return askOwner([dialog, settingsUrl, cookie] { return dialog(settingsUrl, cookie); }, closedChoice());
    };
    return LongzhuLiveStart::run(arguments.value(0), arguments.value(1), arguments.value(2), ask, pauses);
}
