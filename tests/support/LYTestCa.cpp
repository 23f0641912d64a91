/*
 * Builds a small certificate hierarchy by running openssl four times in the constructor and reads
 * the results back through Qt. The steps pass their data on as files in the temporary folder, so
 * their order matters: the CA and the server's request must exist before the signing. run()
 * reports a failure through m_error, and m_valid turns true only when every step has succeeded.
 * The accessors parse their file anew at each call and give a null object when it cannot be read.
 */
#include "LYTestCa.h"

#include <QFile>
#include <QProcess>

namespace LYTest {

namespace {

// EC keys: made in no time, so every test may have its own CA.
const QStringList kNewKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
// Serves both as a line of the extension file and as an -addext argument, so the trusted and the
// untrusted server certificate cover the same names and differ in who signed them.
const QString kNames = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");

QSslCertificate readCert(const QString &file)
{
    // FixedString takes the path literally; as a pattern, special characters in the temporary
    // folder's name could match something else.
    const auto list = QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    return list.isEmpty() ? QSslCertificate() : list.first();
}

QSslKey readKey(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QSslKey();
    // The algorithm must agree with kNewKey: a key of another kind would be read as a null key.
    return QSslKey(f.readAll(), QSsl::Ec, QSsl::Pem);
}

} // namespace

LYTestCa::LYTestCa()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The signing step takes the server certificate's extensions from this file, since openssl
    // x509 -req does not copy them from the request by default.
    QFile ext(path(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the extension file");
        return;
    }
    ext.write("basicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n");
    ext.write(kNames.toUtf8() + '\n');
    // Closing flushes the buffered text; openssl, a separate process, would otherwise find the
    // file empty or cut short.
    ext.close();

    // The && chain stops at the first failure, which keeps that step's message in m_error. In
    // order: the self-signed CA, the server's key and request, the request signed with the CA's
    // key, and the self-signed untrusted pair.
    m_valid =
        run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewKey
            + QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"), caCertPath(),
                          QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=LY Test CA"), QStringLiteral("-addext"),
                          QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                          QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && run(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + kNewKey
               + QStringList{QStringLiteral("-keyout"), serverKeyPath(), QStringLiteral("-out"),
                             path(QStringLiteral("server.csr")), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
        && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path(QStringLiteral("server.csr")),
                QStringLiteral("-CA"), caCertPath(), QStringLiteral("-CAkey"), path(QStringLiteral("ca.key")),
                QStringLiteral("-set_serial"), QStringLiteral("2"), QStringLiteral("-days"), QStringLiteral("3650"),
                QStringLiteral("-extfile"), path(QStringLiteral("server.ext")), QStringLiteral("-out"), serverCertPath()})
        && run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kNewKey
               + QStringList{QStringLiteral("-keyout"), untrustedKeyPath(), QStringLiteral("-out"), untrustedCertPath(),
                             QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), kNames});
    // An exit code of 0 does not prove that Qt can parse the files, for instance when its TLS
    // backend lacks support for the key type.
    if (m_valid && (serverCertificate().isNull() || serverKey().isNull() || untrustedKey().isNull())) {
        m_valid = false;
        m_error = QStringLiteral("the files made cannot be read back");
    }
}

bool LYTestCa::run(const QStringList &args)
{
    QProcess p;
    // openssl explains its failures on stderr; merging the channels lets readAll() pick that up
    // for the message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2").arg(args.value(0), QString::fromLocal8Bit(p.readAll()));
        // A program that never started has no output to quote, so this replaces the general
        // message. A failed signing, by contrast, reads "openssl x509 failed: " and then openssl's
        // own text.
        if (p.error() == QProcess::FailedToStart)
            m_error = QStringLiteral("openssl not found");
        return false;
    }
    return true;
}

QSslCertificate LYTestCa::caCertificate() const { return readCert(caCertPath()); }
QSslCertificate LYTestCa::serverCertificate() const { return readCert(serverCertPath()); }
QSslKey LYTestCa::serverKey() const { return readKey(serverKeyPath()); }
QSslCertificate LYTestCa::untrustedCertificate() const { return readCert(untrustedCertPath()); }
QSslKey LYTestCa::untrustedKey() const { return readKey(untrustedKeyPath()); }

} // namespace LYTest
