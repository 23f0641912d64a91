#pragma once

#include "LYTestFiles.h"
#include "ZipMaker.h"

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

namespace UpdaterTest {

using LYTest::readFile;
using LYTest::writeFile;

// An Ed25519 key pair made for the test run (an X25519 pair, which signs
// nothing, when ed25519 is false).
class SigningKey
{
public:
    explicit SigningKey(bool ed25519 = true);
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    QByteArray publicPem() const;
    QByteArray sign(const QByteArray &data) const; // 64 bytes

private:
    void *m_key;
};

// Writes [Update] publicKey of <app-data>/Deveruv/services.ini (the test's
// APPDATA must be set).
void setPublicKey(const QByteArray &pem);
// Writes [Limits] <key> of the same file.
void setLimit(const QString &key, int value);
// Writes <app-data>/Deveruv/updateInfo.
void writeUpdateInfo(const QByteArray &json);

// A fake installation under root: bin/Deveruv, a shell script that records
// its working folder in bin/started, and the uninstall entry naming it
// (DeveruvPath) in the registry file.
QString makeInstallation(const QString &root);

} // namespace UpdaterTest
