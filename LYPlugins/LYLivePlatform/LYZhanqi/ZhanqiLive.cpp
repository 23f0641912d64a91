/*
 * Passes the cookie and the channel setting through the base worker's string list, in that order,
 * to a fresh ZhanqiLiveStart per job.
 */
#include "ZhanqiLive.h"

ZhanqiLive::ZhanqiLive(ResultCallback callback, ZhanqiLiveStart::Timing timing)
    : Rara::LYLiveStartWorker(std::move(callback)), m_timing(timing)
{
}

ZhanqiLive::~ZhanqiLive()
{
    stopAndJoin();
}

void ZhanqiLive::startLive(QString cookie, QString channelSettingJson)
{
    startJob({cookie, channelSettingJson});
}

QString ZhanqiLive::runJob(const QStringList &arguments)
{
    return ZhanqiLiveStart(m_timing).run(arguments.value(0), arguments.value(1));
}
