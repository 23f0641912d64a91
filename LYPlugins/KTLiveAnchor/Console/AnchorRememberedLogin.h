#pragma once

#include <QString>

namespace Rara {
class LYSecretStore;
}

// The login page's remembered login: group "psd" of the lottery settings
// ("save", "username") and the password in the user's secret store, never
// in the file. Without a store (null, or none on this machine) the user name
// is remembered and the password is not. A clear "password" an earlier
// version left in the file is read once, moved into the store when there is
// one, and emptied either way.
class AnchorRememberedLogin
{
public:
    explicit AnchorRememberedLogin(Rara::LYSecretStore *store) : m_store(store) {}

    struct Saved
    {
        bool save = false;
        QString username;
        QString password;
    };
    Saved load();
    // After a successful login with the box ticked.
    void remember(const QString &username, const QString &password);
    // The box clicked: unticking forgets name and password at once.
    void setSave(bool checked);

private:
    Rara::LYSecretStore *m_store;
};
