/*
 * Carries out one update run on the worker thread and reports it by signals. doWork calls run,
 * which checks its preconditions, fetches the package and then its signature, verifies the file
 * and hands it to useInstaller or useArchive. fetch turns the asynchronous downloader into a
 * blocking call with a local event loop, during which progress signals still get through. Nothing
 * is started or unpacked before verify has returned true. The target 100 is sent last, because the
 * window finishes the update on it.
 */
#include "Task.h"

#include "DownLoadManager.h"
#include "LYServiceConfig.h"
#include "PackageSignature.h"
#include "platform/LYAppDataFolder.h"
#include "platform/LYProcessLauncher.h"
#include "platform/LYRegistryStore.h"
#include "quazip/JlCompress.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// The address without query or user part: package addresses may carry
// signed queries, which stay out of the log.
QString loggable(const QString &url)
{
    return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Bytes of a signature download: a signature is 64 bytes.
const qint64 SignatureLimit = 4096;

QByteArray readSmallFile(const QString &path, qint64 limit)
{
    QFile file(path);
    // An oversized file gives an empty array rather than its first bytes, so it cannot pass as a
    // shorter, valid one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return QByteArray();
    return file.read(limit);
}

} // namespace

Task::Task(Rara::LYProcessLauncher *launcher)
    : m_launcher(launcher)
    , m_downloader(new Rara::DownLoadManager(this))
    , m_signatureDownloader(new Rara::DownLoadManager(this))
{
    m_downloader->setDownInto(true);
    m_signatureDownloader->setDownInto(true);
    // A signature is 64 bytes: a larger answer is not read to its end.
    m_signatureDownloader->setSizeLimit(SignatureLimit);
    // Just the package download drives the bar and m_succeeded; the signature download is followed
    // by fetch alone.
    connect(m_downloader, &Rara::DownLoadManager::signalDownloadProcess, this, &Task::onDownloadProcess);
    connect(m_downloader, &Rara::DownLoadManager::signalReplyFinished, this, &Task::onReplyFinished);
}

void Task::setDownloadUrl(QString url)
{
    qDebug() << "Task: package address" << loggable(url);
    m_url = std::move(url);
}

Task::Kind Task::packageKind(const QString &url)
{
    // The end of the whole address counts, so "/a/p.zip?x=1" is Unknown.
    if (url.endsWith(QLatin1String("exe")))
        return Kind::Installer;
    if (url.endsWith(QLatin1String("zip")))
        return Kind::Archive;
    return Kind::Unknown;
}

QString Task::localFileName(const QString &url)
{
    // The query stays in the name: "/a/p.zip?x=1" gives "p.zip?x=1" and, after the replacement,
    // "p.zip_x=1".
    QString name = url.section(QLatin1Char('/'), -1);
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    // An address ending in "/" gives an empty name, and "." or ".." would name a folder instead of
    // a file in it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}

QString Task::signatureAddress(const QString &url)
{
    return url + QLatin1String(".sig");
}

QString Task::installationRoot(const QString &deveruvPath)
{
    QString path = deveruvPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A whole "bin" folder: "/opt/robin/..." holds no installation root.
    const int at = path.lastIndexOf(QLatin1String("/bin/"));
    if (at < 0)
        return QString();
    // Keeps the slash before "bin": "C:\Deveruv\bin\app.exe" has "/bin/" at 10, and the first 11
    // characters are "C:/Deveruv/".
    return path.left(at + 1);
}

int Task::progressPercent(qint64 received, qint64 total)
{
    if (total <= 0 || received < 0)
        return -1;
    // Whole percents, rounded down: 199 of 200 gives 99. The bound covers a server that sends more
    // than it announced.
    return int(qBound<qint64>(0, received * 100 / total, 100));
}

void Task::doWork()
{
    // A small first target, so the bar moves before any bytes arrive.
    emit flushProcess(3);
    const bool ok = run();
    emit taskReslut(ok);
}

void Task::onDownloadProcess(qint64 received, qint64 total)
{
    // Without a known total there is no percentage: the bar stays put.
    const int percent = progressPercent(received, total);
    if (percent < 0)
        return;
    // The label shows the true value and the bar one less: at 50 percent the label gets 50 and the
    // bar 49. Values below 4 keep the starting 3, so the target does not fall back.
    emit flushLabel(QString::number(percent));
    // At most 99 until the package has been checked and used.
    emit flushProcess(percent < 4 ? 3 : percent - 1);
}

void Task::onReplyFinished(int ok)
{
    m_succeeded = ok != 0;
}

bool Task::run()
{
    m_succeeded = false;
    if (m_url.isEmpty() || m_kind == Kind::Unknown) {
        qDebug() << "Task: no package address, or it names neither an installer nor an archive";
        return false;
    }
    // Stays empty for an installer, which needs no target folder.
    QString root;
    if (m_kind == Kind::Archive) {
        const QString deveruvPath = Rara::LYRegistryStore(Rara::LYRegistryStore::uninstallKey())
                                        .value(QStringLiteral("DeveruvPath"));
        root = installationRoot(deveruvPath);
        // Without a known installation folder the archive would land in the
        // working folder: nothing is fetched.
        if (!QDir::isAbsolutePath(root) || !QFileInfo(root).isDir()) {
            qDebug() << "Task: no installation folder from DeveruvPath" << deveruvPath;
            return false;
        }
    }
    const QByteArray publicKey = Rara::LYServiceConfig::text(QStringLiteral("Update"), QStringLiteral("publicKey")).toUtf8();
    // Checked before the download, since without a key the package would be refused anyway.
    if (!PackageSignature::isUsableKey(publicKey)) {
        qDebug() << "Task: [Update] publicKey holds no Ed25519 public key; no package can be checked";
        return false;
    }

    const QString folder = Rara::LYAppDataFolder::file(QStringLiteral("Deveruv"));
    if (!Rara::LYAppDataFolder::makeFolder(folder))
        qDebug() << "mkdir dir error!";
    const QString file = folder + QLatin1Char('/') + localFileName(m_url);
    const QString signatureFile = file + QLatin1String(".sig");
    // Leftovers of an earlier run go first, so they cannot be taken for this run's files.
    QFile::remove(file);
    QFile::remove(signatureFile);

    // Both times are local, and the same number goes into the package and the signature request.
    const qint64 seconds = QDateTime(QDate(1970, 1, 1), QTime(0, 0)).secsTo(QDateTime::currentDateTime());
    const bool fetched = fetch(m_downloader, Rara::DownLoadManager::cacheBusted(m_url, seconds), file);
    // Both views must agree: onReplyFinished has set the member during fetch, and fetch has
    // reported its own result.
    m_succeeded = m_succeeded && fetched;
    qDebug() << "====" << m_succeeded;
    if (!m_succeeded)
        return false;

    const bool signatureFetched = fetch(m_signatureDownloader,
                                        Rara::DownLoadManager::cacheBusted(signatureAddress(m_url), seconds),
                                        signatureFile);
    QString why = QStringLiteral("no signature");
    // The order matters: without a fetched signature verify is skipped and why keeps its first
    // text. A signature file over 64 bytes reads as empty and fails the size check.
    if (!signatureFetched
        || !PackageSignature::verify(file, readSmallFile(signatureFile, PackageSignature::SignatureSize), publicKey,
                                     &why)) {
        qDebug() << "Task: package refused:" << why;
        QFile::remove(file);
        QFile::remove(signatureFile);
        m_succeeded = false;
        return false;
    }
    qDebug() << "Task: package signature verified";

    if (m_kind == Kind::Installer) {
        useInstaller(file);
    } else if (!useArchive(file, root)) {
        // Signed, but not fit to unpack: it goes like a badly signed one.
        QFile::remove(file);
        QFile::remove(signatureFile);
        return false;
    }
    // Lets the bar run past 100, which makes the window record the version.
    emit flushProcess(100);
    return true;
}

bool Task::fetch(Rara::DownLoadManager *downloader, const QString &address, const QString &file)
{
    bool landed = false;
    QEventLoop loop;
    // The loop is the context object, so its destruction removes these connections; otherwise a
    // later download would write to a landed that no longer exists.
    connect(downloader, &Rara::DownLoadManager::signalReplyFinished, &loop, [&landed](int ok) { landed = ok != 0; });
    // An error and a normal end both leave the loop; landed tells them apart.
    connect(downloader, &Rara::DownLoadManager::signalDownloadError, &loop, &QEventLoop::quit);
    connect(downloader, &Rara::DownLoadManager::FileDownloadFinished, &loop, &QEventLoop::quit);
    downloader->downloadFile(address, file);
    // Also ends when the worker thread is told to quit.
    loop.exec();
    if (!landed)
        downloader->closeDownload(); // a transfer cut off here is not resumed
    return landed;
}

bool Task::useArchive(const QString &file, const QString &root)
{
    qDebug() << "Task: unpacking" << file << "into" << root;
    // Returns the written destinations; an empty list means failure, so an archive without entries
    // fails as well.
    const QStringList written = JlCompress::extractArchive(file, root);
    if (written.isEmpty()) {
        qDebug() << "Task: the archive could not be unpacked";
        return false;
    }
    return true;
}

void Task::useInstaller(const QString &file)
{
    // A downloaded file carries no execute bit; the checked installer gets it.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
    // Started detached, so the installer can go on after the updater has ended.
    const bool started = m_launcher && m_launcher->startDetached(file, {}, QString());
    qDebug() << "Task: installer started:" << started;
}
