#pragma once

// What login-dialog tests reach of a platform's dialog, and the two things
// they do to its web view. Include from tests that link the dialogs.

#include <QList>
#include <QMap>
#include <QNetworkCookie>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QtTest>

class QWebEngineProfile;
class QWebEngineView;

namespace LYTest {

// A platform's login dialog with its protected state readable.
template <class Dialog>
class LYLoginProbe : public Dialog
{
public:
    using Dialog::Dialog;

    QWebEngineView *view() const { return this->webView; }
    QWebEngineProfile *profile() const { return this->webProfile; }
    QMap<QString, QString> cookies() const { return this->cookieMap; }
    QString cookieText() const { return this->cookieString; }
    bool pending() const { return this->startPending; }
    // Which pages show: loading, view, failure, succeeded.
    QList<bool> pages() const
    {
        return {!this->loadingWidget->isHidden(), !this->webView->isHidden(), !this->netFailureWidget->isHidden(),
                !this->loginSucceedWidget->isHidden()};
    }
};

// Runs script in the page and waits (up to a minute) for its result.
inline QVariant runScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, 60000))
        return QStringLiteral("<no answer>");
    return result;
}

// A cookie as a view's store reports it: name, value, domain, path "/".
inline QNetworkCookie cookieOn(const QString &name, const QString &value, const QString &domain)
{
    QNetworkCookie c(name.toUtf8(), value.toUtf8());
    c.setDomain(domain);
    c.setPath(QStringLiteral("/"));
    return c;
}

} // namespace LYTest
