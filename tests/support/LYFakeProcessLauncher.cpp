#include "LYFakeProcessLauncher.h"

#include <QMutexLocker>

namespace LYTest {

bool LYFakeProcessLauncher::startDetached(const QString &program, const QStringList &arguments,
                                          const QString &workingFolder)
{
    QMutexLocker lock(&m_lock);
    m_starts.append({program, arguments, workingFolder});
    return m_result;
}

QList<LYFakeProcessLauncher::Start> LYFakeProcessLauncher::starts() const
{
    QMutexLocker lock(&m_lock);
    return m_starts;
}

int LYFakeProcessLauncher::startCount() const
{
    QMutexLocker lock(&m_lock);
    return m_starts.size();
}

void LYFakeProcessLauncher::setResult(bool started)
{
    QMutexLocker lock(&m_lock);
    m_result = started;
}

} // namespace LYTest
