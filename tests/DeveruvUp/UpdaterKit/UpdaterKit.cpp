/*
 * Fixture helpers that put an updater's surroundings on disk: a key pair, settings and update info
 * under the app-data folder, and a fake installed program. The functions share no variables; the
 * files they write tie them together, and the paths are looked up at each call, so the environment
 * has to be set first. A test publishes publicPem() through setPublicKey() and signs its package
 * bytes with the same SigningKey.
 */
#include "UpdaterKit.h"

#include "platform/LYAppDataFolder.h"
#include "platform/LYRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace UpdaterTest {

SigningKey::SigningKey(bool ed25519)
    : m_key(nullptr)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(ed25519 ? EVP_PKEY_ED25519 : EVP_PKEY_X25519, nullptr);
    EVP_PKEY *key = nullptr;
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    m_key = key;
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY *>(m_key));
}

QByteArray SigningKey::publicPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, static_cast<EVP_PKEY *>(m_key));
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    const QByteArray pem(data, int(n));
    BIO_free(bio);
    return pem;
}

QByteArray SigningKey::sign(const QByteArray &data) const
{
    QByteArray signature(64, '\0');
    size_t size = size_t(signature.size());
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing. It works only through the one-shot
    // EVP_DigestSign(), which sets size to the length written.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY *>(m_key));
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &size,
                   reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    EVP_MD_CTX_free(ctx);
    signature.resize(int(size));
    return signature;
}

void setPublicKey(const QByteArray &pem)
{
    const QString path = Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/services.ini"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("Update/publicKey"), QString::fromLatin1(pem));
}

void setLimit(const QString &key, int value)
{
    // The temporary QSettings writes the value to disk when it is destroyed at the end of this
    // statement.
    QSettings(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/services.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Limits/") + key, value);
}

void writeUpdateInfo(const QByteArray &json)
{
    writeFile(Rara::LYAppDataFolder::file(QStringLiteral("Deveruv/updateInfo")), json);
}

QString makeInstallation(const QString &root)
{
    const QString program = root + QStringLiteral("/bin/Deveruv");
    // The script writes to a relative path, so "started" lands in whatever folder the program is
    // launched from.
    writeFile(program, "#!/bin/sh\npwd > started\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    Rara::LYRegistryStore(Rara::LYRegistryStore::uninstallKey()).setValue(QStringLiteral("DeveruvPath"), program);
    return program;
}

} // namespace UpdaterTest
