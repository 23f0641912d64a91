/*
 * Posts each start as a job holding its own copy of the arguments; without a callback the record
 * is dropped.
 */
#include "LYLiveStartWorker.h"

namespace Rara {

LYLiveStartWorker::LYLiveStartWorker(Callback callback) : m_callback(std::move(callback)) {}

void LYLiveStartWorker::startJob(const QStringList &arguments)
{
    post([this, arguments] {
        const QString record = runJob(arguments);
        if (m_callback)
            m_callback(record);
    });
}

} // namespace Rara
