/*
 * Queues the cookie as a one-item job and joins the worker in the destructor, while the runJob
 * override still exists to be called.
 */
#include "PandaLive.h"

#include "PandaLiveStart.h"

PandaLive::PandaLive(std::function<void(QString)> callback) : Rara::LYLiveStartWorker(std::move(callback)) {}

PandaLive::~PandaLive()
{
    stopAndJoin();
}

void PandaLive::startLive(QString cookie, QString channelSettingJson)
{
    Q_UNUSED(channelSettingJson)
    startJob({cookie});
}

QString PandaLive::runJob(const QStringList &arguments)
{
    return PandaLiveStart::run(arguments.value(0));
}
