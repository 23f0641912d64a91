#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace LYTest {

// A certificate authority made at test time in a temporary folder (with the
// openssl command line): the CA's key and certificate, a server certificate
// for 127.0.0.1 and localhost signed by it, and a second, self-signed
// certificate for the same names that nobody trusts. Everything is removed
// when the object goes.
class LYTestCa
{
public:
    LYTestCa();
    LYTestCa(const LYTestCa &) = delete;
    LYTestCa &operator=(const LYTestCa &) = delete;

    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; } // what failed when !isValid()

    QString caCertPath() const { return path(QStringLiteral("ca.pem")); } // the bundle to trust
    QString serverCertPath() const { return path(QStringLiteral("server.pem")); }
    QString serverKeyPath() const { return path(QStringLiteral("server.key")); }
    QString untrustedCertPath() const { return path(QStringLiteral("untrusted.pem")); }
    QString untrustedKeyPath() const { return path(QStringLiteral("untrusted.key")); }

    QSslCertificate caCertificate() const;
    QSslCertificate serverCertificate() const;
    QSslKey serverKey() const;
    QSslCertificate untrustedCertificate() const;
    QSslKey untrustedKey() const;

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool run(const QStringList &args);

    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_error;
};

} // namespace LYTest
