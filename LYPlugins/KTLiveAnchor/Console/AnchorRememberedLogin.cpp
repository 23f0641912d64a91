/*
 * Loads, stores and forgets the single login kept for the login page, split between the lottery
 * settings file and the secret store. setSave writes the "save" flag that load() obeys; remember()
 * fills in the name and password but leaves the flag alone. Each store access first checks for a
 * null or unavailable store.
 */
#include "AnchorRememberedLogin.h"

#include "LotteryConfig.h"
#include "LYConfig.h"
#include "platform/LYSecretStore.h"

namespace {

const QString kGroup = QStringLiteral("psd");
const QString kService = QStringLiteral("DeveruvLottery");
// One remembered login, whatever its user name.
const QString kAccount = QStringLiteral("anchor");

} // namespace

AnchorRememberedLogin::Saved AnchorRememberedLogin::load()
{
    Rara::LYConfig config(LotteryConfig::path());
    Saved s;
    const QString clear = config.getConfigStr(kGroup, QStringLiteral("password"));
    // Done ahead of the "save" test, so that a clear password leaves the file even when nothing is
    // to be remembered.
    if (!clear.isEmpty()) {
        if (m_store && m_store->available())
            m_store->write(kService, kAccount, clear);
        config.setConfigStr(kGroup, QStringLiteral("password"), QString());
    }
    if (config.getConfigStr(kGroup, QStringLiteral("save")) != QLatin1String("1"))
        return s;
    s.save = true;
    s.username = config.getConfigStr(kGroup, QStringLiteral("username"));
    // The value just taken from the file is used directly, so this one load still fills the
    // password when there is no store.
    if (!clear.isEmpty())
        s.password = clear;
    else if (m_store && m_store->available())
        m_store->read(kService, kAccount, &s.password);
    return s;
}

void AnchorRememberedLogin::remember(const QString &username, const QString &password)
{
    Rara::LYConfig config(LotteryConfig::path());
    config.setConfigStr(kGroup, QStringLiteral("username"), username);
    config.setConfigStr(kGroup, QStringLiteral("password"), QString());
    if (m_store && m_store->available())
        m_store->write(kService, kAccount, password);
}

void AnchorRememberedLogin::setSave(bool checked)
{
    Rara::LYConfig config(LotteryConfig::path());
    if (!checked) {
        config.setConfigStr(kGroup, QStringLiteral("username"), QString());
        config.setConfigStr(kGroup, QStringLiteral("password"), QString());
        if (m_store && m_store->available())
            m_store->remove(kService, kAccount);
    }
    config.setConfigStr(kGroup, QStringLiteral("save"), checked ? QStringLiteral("1") : QStringLiteral("0"));
}
