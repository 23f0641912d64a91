/*
 * Checks a file against a detached Ed25519 signature using OpenSSL. readKey turns PEM text into an
 * owned key or null, and both public methods build on it. verify goes through key, signature size,
 * file and signature in that order; each failure leaves through fail, which records the reason and
 * clears OpenSSL's error queue.
 */
#include "PackageSignature.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Never asks for a pass phrase (a public key has none; nothing may prompt).
int noPassphrase(char *, int, int, void *)
{
    return 0;
}

Key readKey(const QByteArray &pem)
{
    if (pem.isEmpty())
        return Key();
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    if (!bio)
        return Key();
    Key key(PEM_read_bio_PUBKEY(bio, nullptr, noPassphrase, nullptr));
    BIO_free(bio);
    // OpenSSL keeps its reasons per thread; ours are told through why.
    ERR_clear_error();
    // A well-formed key of another type, such as RSA, is dropped here and counts as no key.
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

bool fail(QString *why, const char *reason)
{
    if (why)
        *why = QString::fromLatin1(reason);
    ERR_clear_error();
    return false;
}

} // namespace

bool PackageSignature::isUsableKey(const QByteArray &pem)
{
    return bool(readKey(pem));
}

bool PackageSignature::verify(const QString &packagePath, const QByteArray &signature, const QByteArray &pem,
                              QString *why)
{
    const Key key = readKey(pem);
    if (!key)
        return fail(why, "no Ed25519 public key");
    if (signature.size() != SignatureSize)
        return fail(why, "no signature of the right size");

    QFile file(packagePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(why, "package not readable");
    // Ed25519 signs the whole message at once: the file is mapped, not copied.
    const qint64 size = file.size();
    const uchar *data = nullptr;
    // Holds the bytes when mapping fails; it must live until the check below, since data then
    // points into it.
    QByteArray small;
    if (size > 0) {
        data = file.map(0, size);
        if (!data) {
            small = file.readAll();
            if (small.size() != size)
                return fail(why, "package not readable");
            data = reinterpret_cast<const uchar *>(small.constData());
        }
    } else {
        // An empty file cannot be mapped, so a valid pointer with length 0 stands for the empty
        // message.
        data = reinterpret_cast<const uchar *>("");
    }

    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL rejects a named
    // digest here.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return fail(why, "verifier not available");
    // Returns 1 for a match, 0 for a mismatch and possibly a negative value on error, so only 1
    // may pass.
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                    static_cast<size_t>(signature.size()), data, static_cast<size_t>(size));
    if (ok != 1)
        return fail(why, "signature does not match");
    return true;
}
