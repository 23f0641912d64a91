/*
 * Queues live starts for the worker thread: startLive packs its arguments into a string list, and
 * runJob unpacks them by position.
 */
#include "QuanminLive.h"

#include "LYSessionLog.h"
#include "QuanminLiveStart.h"
#include "QuanminWebApi.h"

#include <QPoint>

QuanminLive::QuanminLive(ResultCallback callback) : Rara::LYLiveStartWorker(std::move(callback)) {}

QuanminLive::~QuanminLive()
{
    // Joined here because the worker calls runJob, which this class overrides.
    stopAndJoin();
}

void QuanminLive::startLive(QString cookie, QString roomName, QString rtmpType)
{
    const QPoint screen = QuanminWebApi::screenOrigin();
    // The order must match the indexes that runJob reads.
    startJob({cookie, roomName, rtmpType, QString::number(screen.x()), QString::number(screen.y())});
    LY_SLOG << "live start queued";
}

QString QuanminLive::runJob(const QStringList &arguments)
{
    return QuanminLiveStart::run(arguments.value(0), arguments.value(1), arguments.value(2),
                                 QPoint(arguments.value(3).toInt(), arguments.value(4).toInt()));
}
