/*
 * Builds a throwaway installation under a given root, with registry entries, user data, desktop
 * files and links, and says what an uninstall must remove and what it must leave. The constructor
 * saves some environment variables and points them into the root; the destructor puts them back. A
 * test calls build(), runs the uninstall and asks uninstallFaults(), with the same Options for
 * both, since the expected lists follow from them. snapshot() and changedSince() serve the
 * opposite case, where an attempt must leave the files as they were.
 */
#include "UninstallFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

namespace LYTest {

namespace {

const char kEntry[] = "Uninstall.Deveruv";
const char kOther[] = "Uninstall.Other";
// The constructor sets these variables and saves exactly this list, so a variable set there but
// missing here would stay changed after the test.
const char *const kEnvNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "APPDATA", "DEVERUV_REGISTRY"};

// Creates missing parent folders as well, which build() relies on. A failing QVERIFY2 returns from
// this helper alone: the test is marked as failed, but the caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

// Gives an empty map when the file, the group or its keys are missing, so callers need no separate
// test for a cleared entry.
QMap<QString, QString> readGroup(const QString &file, const char *group)
{
    QMap<QString, QString> values;
    if (!QFileInfo::exists(file))
        return values;
    QSettings s(file, QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.beginGroup(QString::fromLatin1(group));
    for (const QString &key : s.allKeys())
        values.insert(key, s.value(key).toString());
    return values;
}

} // namespace

UninstallFixture::UninstallFixture(const QString &root)
    : m_root(QDir::cleanPath(root))
{
    // Saving comes before the first setEnv, or the test's own values would be restored later. A
    // null QByteArray marks a variable that was not set, unlike one that was set but empty.
    for (const char *name : kEnvNames)
        m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    setEnv("HOME", path(QStringLiteral("home")));
    setEnv("XDG_CONFIG_HOME", path(QStringLiteral("home/.config")));
    setEnv("XDG_DATA_HOME", path(QStringLiteral("home/.local/share")));
    setEnv("APPDATA", path(QStringLiteral("appdata")));
    setEnv("DEVERUV_REGISTRY", registryFile());
}

UninstallFixture::~UninstallFixture()
{
    for (const auto &saved : m_saved) {
        if (saved.second.isNull())
            qunsetenv(saved.first.constData());
        else
            qputenv(saved.first.constData(), saved.second);
    }
}

void UninstallFixture::setEnv(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}

QString UninstallFixture::path(const QString &relative) const
{
    return m_root + QLatin1Char('/') + relative;
}

// The order counts: the uninstaller has to exist before it is copied and linked for the
// bystanders. A failing QVERIFY in here returns early, so the later parts are then not built.
void UninstallFixture::build(const Options &options)
{
    const QStringList files = {
        QStringLiteral("install/bin/32bit/Deveruv"), QStringLiteral("install/bin/32bit/PLNCam.dll"),
        QStringLiteral("install/data/scenes.json"), QStringLiteral("install/vantrel-plugins/a/plugin.so"),
        QStringLiteral("install/fonts/文字.ttf"), QStringLiteral("install/VirtualCamera/cam.bin"),
        QStringLiteral("install/DeveruvUpdate"), QStringLiteral("install/vc_redist.x86.exe"),
        QStringLiteral("ad/ad_init.png"), QStringLiteral("ad/Narvexad.dll"), QStringLiteral("ad/keep.txt"),
        QStringLiteral("cwd/relative/ad_init.png"), QStringLiteral("outside/keep.txt"),
        QStringLiteral("appdata/Deveruv/config.ini"), QStringLiteral("appdata/Deveruv/logs/a.txt"),
        QStringLiteral("appdata/Other/keep.txt"),
        QStringLiteral("home/Desktop/Deveruv.desktop"), QStringLiteral("home/Desktop/mine.desktop"),
        QStringLiteral("home/.local/share/applications/Lyvpel/Deveruv.desktop"),
        QStringLiteral("home/.local/share/applications/Lyvpel/Deveruv卸载程序.desktop"),
        QStringLiteral("home/.local/share/applications/other.desktop"),
    };
    // The content is the file's own relative path, so files differ from each other and a swapped
    // or overwritten one shows up in snapshot().
    for (const QString &f : files)
        writeFile(path(f), f.toUtf8());
    if (options.userFile)
        writeFile(path(QStringLiteral("install/mine.txt")), "the user's");

    // A read-only file must go as well.
    const QString readOnly = path(QStringLiteral("install/bin/readonly.dat"));
    writeFile(readOnly, "ro");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    // A listed folder that is a link: only the link goes, never what it names.
    QVERIFY(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("install/scene"))));

    if (options.uninstaller.isEmpty()) {
        writeFile(uninstaller(), "uninstaller");
    } else {
        QVERIFY(QFile::copy(options.uninstaller, uninstaller()));
        QFile::setPermissions(uninstaller(), QFile::permissions(uninstaller()) | QFileDevice::ExeOwner);
    }

    if (options.bystanders) {
        for (const QString &f : bystanders()) {
            // The three uninstaller names are made below as a copy, a symbolic link and a hard
            // link. QFile::copy does not overwrite, so writing them here would make it fail;
            // neighbouring files, such as copy/bin/tool, create the folders they need.
            if (!f.endsWith(QLatin1String("/DeveruvUninstall")))
                writeFile(path(f), f.toUtf8());
        }
        QVERIFY(QFile::copy(uninstaller(), path(QStringLiteral("home/projects/copy/DeveruvUninstall"))));
        QVERIFY(QFile::link(uninstaller(), path(QStringLiteral("home/projects/linked/DeveruvUninstall"))));
        QCOMPARE(::link(QFile::encodeName(uninstaller()).constData(),
                        QFile::encodeName(hardLinkedUninstaller()).constData()),
                 0);
    }

    if (options.pluginIni) {
        // An empty line and a relative one must name nothing; a line ending
        // in CR LF still names its folder.
        const QByteArray lines = "\n" + QFile::encodeName(path(QStringLiteral("ad"))) + "\r\n"
            + "relative\n" + QFile::encodeName(path(QStringLiteral("no-such-folder"))) + "\n";
        writeFile(path(QStringLiteral("install/plugin.ini")), lines);
    }

    QSettings s(registryFile(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.beginGroup(QString::fromLatin1(kEntry));
    s.setValue(QStringLiteral("UninstallString"), uninstaller());
    s.setValue(QStringLiteral("DeveruvPath"), path(QStringLiteral("install/bin/32bit/Deveruv")));
    s.setValue(QStringLiteral("DisplayVersion"), QStringLiteral("3.2.1"));
    s.setValue(QStringLiteral("DisplayVersionType"), QStringLiteral("正式版"));
    s.endGroup();
    // A second entry stands next to the one under test, so that clearing the wrong group or the
    // whole file is noticed.
    s.beginGroup(QString::fromLatin1(kOther));
    s.setValue(QStringLiteral("UninstallString"), path(QStringLiteral("outside/keep.txt")));
    s.endGroup();
    // Writing now instead of in the destructor lets status() report a failed write.
    s.sync();
    QCOMPARE(s.status(), QSettings::NoError);
}

// Mostly files that look like parts of an installation: bin, data and fonts folders next to a
// copy, a symbolic link and a hard link of the uninstaller. An uninstall that took one of those
// places for the installation would delete files listed here.
QStringList UninstallFixture::bystanders()
{
    return {QStringLiteral("home/.ssh/id_rsa"),
            QStringLiteral("home/projects/myapp/README.md"),
            QStringLiteral("home/projects/myapp/bin/myapp"),
            QStringLiteral("home/projects/myapp/data/db.sqlite"),
            QStringLiteral("home/projects/copy/DeveruvUninstall"),
            QStringLiteral("home/projects/copy/bin/tool"),
            QStringLiteral("home/projects/copy/data/notes.txt"),
            QStringLiteral("home/projects/linked/DeveruvUninstall"),
            QStringLiteral("home/projects/linked/bin/tool"),
            QStringLiteral("home/projects/linked/data/notes.txt"),
            QStringLiteral("home/projects/hardlinked/DeveruvUninstall"),
            QStringLiteral("home/projects/hardlinked/bin/mytool"),
            QStringLiteral("home/projects/hardlinked/data/db.sqlite"),
            QStringLiteral("home/projects/hardlinked/fonts/mine.ttf")};
}

// A folder stands for its whole content. The install folder itself is left out, because whether it
// goes depends on the options; uninstallFaults() decides that.
QStringList UninstallFixture::removed(const Options &options) const
{
    QStringList removed = {QStringLiteral("install/bin"), QStringLiteral("install/data"),
            QStringLiteral("install/vantrel-plugins"), QStringLiteral("install/fonts"),
            QStringLiteral("install/VirtualCamera"), QStringLiteral("install/scene"),
            QStringLiteral("install/DeveruvUpdate"), QStringLiteral("install/DeveruvUninstall"),
            QStringLiteral("install/vc_redist.x86.exe"), QStringLiteral("appdata/Deveruv"),
            QStringLiteral("home/Desktop/Deveruv.desktop"),
            QStringLiteral("home/.local/share/applications/Lyvpel")};
    if (options.pluginIni)
        removed << QStringLiteral("ad/ad_init.png") << QStringLiteral("ad/Narvexad.dll");
    return removed;
}

QStringList UninstallFixture::kept(const Options &options) const
{
    QStringList kept = {QStringLiteral("ad/keep.txt"), QStringLiteral("cwd/relative/ad_init.png"),
                        QStringLiteral("outside/keep.txt"), QStringLiteral("appdata/Other/keep.txt"),
                        QStringLiteral("home/Desktop/mine.desktop"),
                        QStringLiteral("home/.local/share/applications/other.desktop")};
    if (options.userFile)
        kept << QStringLiteral("install/mine.txt");
    // plugin.ini is not removed itself, so with this option the install folder stays too.
    if (options.pluginIni)
        kept << QStringLiteral("install/plugin.ini");
    else // nothing points at them
        kept << QStringLiteral("ad/ad_init.png") << QStringLiteral("ad/Narvexad.dll");
    if (options.bystanders)
        kept << bystanders();
    return kept;
}

QStringList UninstallFixture::uninstallFaults(const Options &options) const
{
    const auto present = [this](const QString &relative) {
        const QFileInfo info(path(relative));
        // exists() follows links and is false when the target is gone. After an uninstall that is
        // the case for home/projects/linked/DeveruvUninstall, which must still count as present,
        // so links are asked for separately.
        return info.exists() || info.isSymLink();
    };
    QStringList faults;
    for (const QString &gone : removed(options))
        if (present(gone))
            faults << QStringLiteral("still there: ") + gone;
    for (const QString &stays : kept(options))
        if (!present(stays))
            faults << QStringLiteral("gone: ") + stays;
    // The folder goes only once nothing but the listed entries was in it.
    const bool folderStays = options.userFile || options.pluginIni;
    // Both directions are faults. With userFile set the folder holds mine.txt and has to stay;
    // with neither option set it has to be gone.
    if (present(QStringLiteral("install")) != folderStays)
        faults << (folderStays ? QStringLiteral("gone: install") : QStringLiteral("still there: install"));
    if (!uninstallEntry().isEmpty())
        faults << QStringLiteral("uninstall entry not cleared");
    if (otherEntry().value(QStringLiteral("UninstallString")) != path(QStringLiteral("outside/keep.txt")))
        faults << QStringLiteral("another entry changed");
    return faults;
}

// Replaces one value and leaves the rest of the registry as it was. The change reaches the file
// when s is destroyed at the end.
void UninstallFixture::setUninstallString(const QString &value) const
{
    QSettings s(registryFile(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    s.setValue(QString::fromLatin1(kEntry) + QStringLiteral("/UninstallString"), value);
}

QMap<QString, QString> UninstallFixture::uninstallEntry() const
{
    return readGroup(registryFile(), kEntry);
}

QMap<QString, QString> UninstallFixture::otherEntry() const
{
    return readGroup(registryFile(), kOther);
}

// Maps paths relative to the root to file contents, with markers for folders and links. Linked
// folders are not entered, since the iterator is not given FollowSymlinks.
QMap<QString, QByteArray> UninstallFixture::snapshot() const
{
    QMap<QString, QByteArray> entries;
    // Hidden is needed for names such as .local and .ssh, and System for links whose target is
    // missing.
    QDirIterator it(m_root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(m_root);
    while (it.hasNext()) {
        const QString full = it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = base.relativeFilePath(full);
        // Asked before isDir(), which follows links: install/scene points to a folder and would be
        // recorded as one.
        if (info.isSymLink()) {
            entries.insert(rel, "<link> " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(rel, "<dir>");
        } else {
            QFile f(full);
            entries.insert(rel, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return entries;
}

QStringList UninstallFixture::changedSince(const QMap<QString, QByteArray> &before) const
{
    const QMap<QString, QByteArray> now = snapshot();
    QStringList changed;
    // Walks the earlier entries, so changed and vanished ones are reported, while entries that are
    // new since then are not.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (now.value(it.key(), QByteArray("<missing>")) != it.value())
            changed << it.key();
    }
    return changed;
}

QProcessEnvironment UninstallFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // qgetenv reads the values the constructor set, so a child process given this environment
    // works on the temporary installation.
    for (const char *name : kEnvNames)
        env.insert(QString::fromLatin1(name), QString::fromLocal8Bit(qgetenv(name)));
    return env;
}

} // namespace LYTest
