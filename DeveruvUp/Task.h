#pragma once

#include <QObject>
#include <QString>

namespace Rara {
class DownLoadManager;
class LYProcessLauncher;
} // namespace Rara

// One update run on the window's worker thread: downloads the package and
// its signature into <app-data>/Deveruv, checks the signature, then starts
// the package as an installer or unpacks it over the installation.
class Task : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Unknown, Installer, Archive };

    // launcher starts an installer package; it must outlive the run.
    explicit Task(Rara::LYProcessLauncher *launcher);

    void setDownloadUrl(QString url);
    void setKind(Kind kind) { m_kind = kind; }

    // "exe": an installer, "zip": an archive, compared on the address's last
    // three characters, case-sensitively.
    static Kind packageKind(const QString &url);
    // The package's file name: the address's last "/" part, query included,
    // with every character a file name may not hold replaced by "_".
    static QString localFileName(const QString &url);
    // Where the signature lies: the package address followed by ".sig".
    static QString signatureAddress(const QString &url);
    // The installation folder from the main program's path: the text up to
    // its last "bin" folder, "\" read as "/"; empty when there is none.
    static QString installationRoot(const QString &deveruvPath);
    // Download progress in percent (0-100); -1 when the total is unknown.
    static int progressPercent(qint64 received, qint64 total);

public slots:
    void doWork();
    void onDownloadProcess(qint64 received, qint64 total);
    void onReplyFinished(int ok);

signals:
    void flushProcess(int value);
    void flushLabel(QString percent);
    void taskReslut(bool ok);

private:
    bool run();
    // Runs one download to its end; true when the file is in place.
    bool fetch(Rara::DownLoadManager *downloader, const QString &address, const QString &file);
    bool useArchive(const QString &file, const QString &root);
    void useInstaller(const QString &file);

    Rara::LYProcessLauncher *m_launcher;
    Rara::DownLoadManager *m_downloader;
    Rara::DownLoadManager *m_signatureDownloader;
    QString m_url;
    Kind m_kind = Kind::Unknown;
    bool m_succeeded = false;
};
