#pragma once

#include "LYToolLibGlobal.h"

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

// A page for a view that nobody sees: it shows only the address it was given
// (scheme, host, port, path and query; the fragment may change), and refuses
// navigation elsewhere, new windows and script dialogs. Refusals and the
// page's console lines go to the debug log under the page's label.
class LYTOOLLIB_EXPORT LYGuardedPage : public QWebEnginePage
{
public:
    LYGuardedPage(const QString &label, QObject *parent);
    LYGuardedPage(const QString &label, QWebEngineProfile *profile, QObject *parent);

    // The one address the page may show; load() it afterwards.
    void setAllowed(const QUrl &url) { m_allowed = url; }
    const QUrl &allowed() const { return m_allowed; }
    // Navigations refused so far.
    int refusals() const { return m_refusals; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &sourceId) override;

private:
    QByteArray m_label;
    QUrl m_allowed;
    int m_refusals = 0;
};
