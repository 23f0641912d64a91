#pragma once

#include "LYToolLibGlobal.h"

#include <QString>

namespace Rara {

// The user's protected storage for a secret (a remembered password): only the
// same user on the same machine reads it back. Keyed by service and account.
class LYTOOLLIB_EXPORT LYSecretStore
{
public:
    virtual ~LYSecretStore();

    // False when the machine has no such storage; callers then keep nothing.
    virtual bool available() = 0;
    virtual bool write(const QString &service, const QString &account, const QString &secret) = 0;
    // False (and *secret empty) when nothing is stored or the store failed.
    virtual bool read(const QString &service, const QString &account, QString *secret) = 0;
    virtual bool remove(const QString &service, const QString &account) = 0;
};

// Linux form: the desktop's secret service (through QtKeychain), never a
// clear-text fallback. Each call waits at most timeoutMs for the service.
class LYTOOLLIB_EXPORT LYKeychainSecretStore : public LYSecretStore
{
public:
    explicit LYKeychainSecretStore(int timeoutMs = 5000) : m_timeoutMs(timeoutMs) {}

    bool available() override;
    bool write(const QString &service, const QString &account, const QString &secret) override;
    bool read(const QString &service, const QString &account, QString *secret) override;
    bool remove(const QString &service, const QString &account) override;

private:
    int m_timeoutMs;
    int m_available = -1; // unknown until first asked
};

} // namespace Rara
