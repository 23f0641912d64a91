#pragma once

#include <QByteArray>
#include <QString>

// Whether a downloaded package is the publisher's: an Ed25519 signature over
// the whole file (64 bytes, the file "<package>.sig" on the server), checked
// with the publisher's public key (PEM) from the setting [Update] publicKey.
class PackageSignature
{
public:
    // Size of a detached Ed25519 signature.
    static constexpr int SignatureSize = 64;

    // Whether pem holds an Ed25519 public key.
    static bool isUsableKey(const QByteArray &pem);
    // True only when signature is a valid signature of the file's bytes
    // under the key; why names the reason otherwise (for the debug output).
    static bool verify(const QString &packagePath, const QByteArray &signature, const QByteArray &pem,
                       QString *why = nullptr);
};
