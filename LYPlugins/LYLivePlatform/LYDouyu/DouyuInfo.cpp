/*
 * Answers every room query with a fresh DouyuInfoJob, blocking the caller.
 */
#include "DouyuInfo.h"

#include "DouyuInfoJob.h"

QString DouyuInfo::query(const QString &room)
{
    return DouyuInfoJob().run(room);
}
