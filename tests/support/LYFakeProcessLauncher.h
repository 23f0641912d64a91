#pragma once

#include "platform/LYProcessLauncher.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace LYTest {

// Records every start instead of making it; answers with result(). Safe to
// use from any thread (programs start processes from worker threads too).
class LYFakeProcessLauncher : public Rara::LYProcessLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };

    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingFolder) override;

    QList<Start> starts() const;
    int startCount() const;
    // What startDetached answers from now on (true at first).
    void setResult(bool started);

private:
    mutable QMutex m_lock;
    QList<Start> m_starts;
    bool m_result = true;
};

} // namespace LYTest
