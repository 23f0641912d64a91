#include "LYSecretStore.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <functional>
#include <QTimer>

namespace Rara {

LYSecretStore::~LYSecretStore() = default;

namespace {

// Runs job to its end, or gives up after timeoutMs; the job's error code,
// or OtherError on a time-out.
QKeychain::Error runJob(QKeychain::Job *job, int timeoutMs, const std::function<void(QKeychain::Job *)> &onDone = {})
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool done = false;
    // The loop is the context: a job that ends after the wait reaches nothing.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        if (onDone)
            onDone(job);
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const QKeychain::Error error = done ? job->error() : QKeychain::OtherError;
    if (done)
        delete job;
    else
        job->deleteLater(); // still under way; it reports to no one
    return error;
}

} // namespace

bool LYKeychainSecretStore::available()
{
    if (m_available < 0) {
        // A read of a key nobody wrote: "not found" means the service answers.
        auto *job = new QKeychain::ReadPasswordJob(QStringLiteral("Deveruv.probe"));
        job->setKey(QStringLiteral("probe"));
        const QKeychain::Error e = runJob(job, m_timeoutMs);
        m_available = (e == QKeychain::NoError || e == QKeychain::EntryNotFound) ? 1 : 0;
    }
    return m_available == 1;
}

bool LYKeychainSecretStore::write(const QString &service, const QString &account, const QString &secret)
{
    if (!available())
        return false;
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    return runJob(job, m_timeoutMs) == QKeychain::NoError;
}

bool LYKeychainSecretStore::read(const QString &service, const QString &account, QString *secret)
{
    secret->clear();
    if (!available())
        return false;
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    return runJob(job, m_timeoutMs, [secret](QKeychain::Job *j) {
               if (j->error() == QKeychain::NoError)
                   *secret = static_cast<QKeychain::ReadPasswordJob *>(j)->textData();
           }) == QKeychain::NoError;
}

bool LYKeychainSecretStore::remove(const QString &service, const QString &account)
{
    if (!available())
        return false;
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    const QKeychain::Error e = runJob(job, m_timeoutMs);
    return e == QKeychain::NoError || e == QKeychain::EntryNotFound;
}

} // namespace Rara
