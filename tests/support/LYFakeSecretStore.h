/*
 * Keeps secrets in a hash under one combined key and lets a test switch the store off, after which
 * writes are refused and reads and removals report failure.
 */
#pragma once

#include "platform/LYSecretStore.h"

#include <QHash>

namespace LYTest {

// The user's secret storage in memory; setAvailable(false) is a machine
// without one.
class LYFakeSecretStore : public Rara::LYSecretStore
{
public:
    void setAvailable(bool on) { m_available = on; }
    bool available() override { return m_available; }
    bool write(const QString &service, const QString &account, const QString &secret) override
    {
        if (!m_available)
            return false;
        // Service "a" with account "b" is stored under "a/b"; a second write replaces the first.
        m_secrets.insert(service + QLatin1Char('/') + account, secret);
        return true;
    }
    bool read(const QString &service, const QString &account, QString *secret) override
    {
        *secret = m_secrets.value(service + QLatin1Char('/') + account);
        // *secret is filled either way, with an empty string for an unknown key; only the result
        // says whether it counts.
        return m_available && m_secrets.contains(service + QLatin1Char('/') + account);
    }
    bool remove(const QString &service, const QString &account) override
    {
        m_secrets.remove(service + QLatin1Char('/') + account);
        return m_available;
    }
    QHash<QString, QString> secrets() const { return m_secrets; }

private:
    bool m_available = true;
    QHash<QString, QString> m_secrets;
};

} // namespace LYTest
