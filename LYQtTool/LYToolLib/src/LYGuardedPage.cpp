/*
 * Compares each navigation request with the address from setAllowed(); a main-frame match goes
 * ahead, anything else is counted, logged and refused.
 */
#include "LYGuardedPage.h"

#include <QtDebug>

namespace {

bool samePage(const QUrl &a, const QUrl &b)
{
    // port() gives -1 when the address names none, so an explicit :443 on one side only is a
    // mismatch.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port() && a.path() == b.path()
        && a.query() == b.query();
}

} // namespace

LYGuardedPage::LYGuardedPage(const QString &label, QObject *parent)
    : QWebEnginePage(parent)
    , m_label(label.toUtf8())
{
}

LYGuardedPage::LYGuardedPage(const QString &label, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_label(label.toUtf8())
{
}

bool LYGuardedPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Subframes are refused even at the allowed address; until setAllowed() is called, m_allowed
    // is empty and matches no real address.
    if (isMainFrame && samePage(url, m_allowed))
        return true;
    ++m_refusals;
    qWarning("%s: navigation refused (%s)", m_label.constData(), qPrintable(url.scheme()));
    return false;
}

QWebEnginePage *LYGuardedPage::createWindow(WebWindowType)
{
    qWarning("%s: new window refused", m_label.constData());
    return nullptr;
}

void LYGuardedPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    qDebug("%s: alert refused: %s", m_label.constData(), qPrintable(msg.left(200)));
}

void LYGuardedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                             const QString &)
{
    // The page decides how long its messages are, so each is cut.
    qDebug("%s (%d): %s", m_label.constData(), line, qPrintable(message.left(500)));
}
