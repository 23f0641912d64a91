/*
 * Wires the update window to the failure dialog and feeds it the update description. Showing the
 * window starts the run, so the parameters are set first. A failed run arrives as updateFail and
 * opens the dialog, whose closeAll then starts the main program and closes both windows.
 */
#include "Init.h"

#include "FailDialog.h"
#include "LYServiceConfig.h"
#include "LyvpelUpdate.h"
#include "UpdateInfo.h"
#include "platform/LYProcessLauncher.h"

#include <QDebug>
#include <QUrl>

Init::Init(Rara::LYProcessLauncher *launcher, QObject *parent)
    : QObject(parent)
{
    // An own launcher lives in a member, which is destroyed after the destructor body has deleted
    // the window using it.
    if (!launcher) {
        m_ownLauncher = std::make_unique<Rara::LYDetachedLauncher>();
        launcher = m_ownLauncher.get();
    }
    m_window = new LyvpelUpdate(launcher);
    m_failDialog = new FailDialog(m_window, QStringLiteral("不好意思，网络出现问题，更新失败！"), QStringLiteral("下次再试"));
    connect(m_window, &LyvpelUpdate::updateFail, this, &Init::updateFailSlots);
    connect(m_failDialog, &FailDialog::closeAll, this, &Init::closeAllSlots);
}

Init::~Init()
{
    delete m_window; // and the dialog with it
}

QString Init::defaultPackageAddress()
{
    // No public download server: an empty setting leaves the run without
    // a package, which then fails.
    const QString key = QStringLiteral("update.download");
    Rara::LYServiceConfig::registerAddress(key, QString());
    const QUrl url = Rara::LYServiceConfig::url(key, -1, QStringLiteral("/pln/update/downloadInstall.zip"));
    return url.isValid() ? url.toString() : QString();
}

void Init::initLyvpel()
{
    UpdateInfo info = UpdateInfo::read();
    qDebug() << "Init: package address" << QUrl(info.url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // If the fallback is empty too, the kind stays Unknown and the run fails, opening the dialog.
    if (info.url.isEmpty())
        info.url = defaultPackageAddress();
    m_window->setUpdataParam(info.built, info.url, info.version, info.info);
    m_window->show();
}

void Init::updateFailSlots()
{
    m_failDialog->show();
}

void Init::closeAllSlots()
{
    // Started before the windows close, since closing the last one ends the event loop.
    m_window->execLyvpel();
    m_window->close();
    m_failDialog->close();
}
