#include "LYGiftLoader.h"

namespace Rara {

LYGiftLoader::LYGiftLoader(const QString &platformWord, const QString &cacheFileName, QObject *parent)
    : QObject(parent)
    , m_table(platformWord, cacheFileName)
{
}

LYGiftLoader::~LYGiftLoader()
{
    m_thread.stopAndJoin();
}

void LYGiftLoader::load()
{
    if (m_loading || !m_table.table().isEmpty() || (m_lastLoad.isValid() && m_lastLoad.elapsed() < m_retryMs))
        return;
    m_loading = true;
    m_lastLoad.start();
    m_thread.post([this] {
        m_table.load();
        // Queued to this object: dropped with it should it be gone by then.
        QMetaObject::invokeMethod(this, [this] {
            m_loading = false;
            emit loaded();
        }, Qt::QueuedConnection);
    });
}

} // namespace Rara
