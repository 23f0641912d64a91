#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace LYTest {

// A complete temporary installation inside a folder the test made: the
// installation folder with every listed folder and file, plug-in folders
// named by plugin.ini, the user's data, desktop and menu shortcuts, the
// uninstall entry in a registry file of its own, and beside all of them
// files that are not the installation's and must survive an uninstall.
//
// While the object lives, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, APPDATA and
// DEVERUV_REGISTRY point into the folder; the old values come back after.
class UninstallFixture
{
public:
    struct Options
    {
        bool userFile = true;  // a file of the user's own in the installation folder
        bool pluginIni = true; // plugin.ini with good, empty and relative lines
        // The file copied in as the uninstaller; empty: a small stand-in file.
        QString uninstaller;
        // The user's own files in the home folder that a forged uninstall
        // entry could name (bystanders()); all of them must survive.
        bool bystanders = false;
    };

    explicit UninstallFixture(const QString &root);
    ~UninstallFixture();
    UninstallFixture(const UninstallFixture &) = delete;
    UninstallFixture &operator=(const UninstallFixture &) = delete;

    void build(const Options &options);
    void build() { build(Options()); }

    QString root() const { return m_root; }
    QString path(const QString &relative) const;
    QString installFolder() const { return path(QStringLiteral("install")); }
    QString uninstaller() const { return path(QStringLiteral("install/DeveruvUninstall")); }
    // A second name of the installed uninstaller in a user's folder, made
    // with the bystanders.
    QString hardLinkedUninstaller() const { return path(QStringLiteral("home/projects/hardlinked/DeveruvUninstall")); }
    QString registryFile() const { return path(QStringLiteral("registry.ini")); }
    // The working folder in which relative plugin.ini lines would resolve.
    QString workFolder() const { return path(QStringLiteral("cwd")); }

    // The user's files that an uninstall entry could name instead of the
    // uninstaller, relative to root(): a private key, a project's file with
    // bin and data beside it, a copy of the uninstaller in another folder and
    // a link to it from there, each with bin and data beside it, and a hard
    // link of it (hardLinkedUninstaller()) with bin, data and fonts beside it.
    static QStringList bystanders();

    // Paths relative to root() that an uninstall removes, and those it keeps.
    QStringList removed(const Options &options) const;
    QStringList removed() const { return removed(Options()); }
    QStringList kept(const Options &options) const;
    QStringList kept() const { return kept(Options()); }

    // What a finished uninstall left wrong, one line each ("still there: x",
    // "gone: y", ...); empty when every listed entry went and nothing else did.
    QStringList uninstallFaults(const Options &options) const;
    QStringList uninstallFaults() const { return uninstallFaults(Options()); }

    void setUninstallString(const QString &value) const;
    // Values of the uninstall entry, and of the other key that must stay.
    QMap<QString, QString> uninstallEntry() const;
    QMap<QString, QString> otherEntry() const;

    // Every entry under root(): relative path -> content ("<dir>", "<link>
    // target" for links), so that "nothing changed" is one comparison.
    QMap<QString, QByteArray> snapshot() const;
    // Entries of an earlier snapshot that are gone or changed since (new
    // entries, such as a lock file, do not count).
    QStringList changedSince(const QMap<QString, QByteArray> &before) const;

    // The environment a started uninstaller needs to see this installation.
    QProcessEnvironment environment() const;

private:
    void setEnv(const char *name, const QString &value);

    QString m_root;
    QList<QPair<QByteArray, QByteArray>> m_saved; // name, old value (null: unset)
};

} // namespace LYTest
