#pragma once

#include <QList>
#include <QMap>
#include <QNetworkCookie>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

namespace LYTest {

// The script's result in the page, waiting up to timeoutMs; "<no answer>"
// when none came.
inline QVariant runPageScript(QWebEnginePage *page, const QString &script, int timeoutMs = 30000)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&]() { return done; }, timeoutMs))
        return QStringLiteral("<no answer>");
    return result;
}

// The computed value of a CSS property of the first element the selector
// finds in the page.
inline QString pageStyle(QWebEnginePage *page, const QString &selector, const QString &property)
{
    return runPageScript(page, QStringLiteral("getComputedStyle(document.querySelector('%1')).getPropertyValue('%2')")
                                   .arg(selector, property))
        .toString();
}

// A platform's login dialog with its page and cookie state in reach of a
// test, counting every cookie the view's store reports to it. Include from
// tests that link the platform's dialogs (and so the web engine).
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

    // Call right after openWebGetCookie(), before events run: waits until a
    // page load has finished since then and the view shows a fully loaded
    // page of the site. A closed opening leaves its last page, then an empty
    // one, in the view for a moment; scripts run on either would be lost.
    bool waitForSitePage(int timeoutMs = 60000)
    {
        int loads = 0;
        const QMetaObject::Connection counting =
            QObject::connect(this->webView, &QWebEngineView::loadFinished, [&loads](bool) { ++loads; });
        const bool shown = QTest::qWaitFor(
            [&]() {
                return loads > 0 && !this->webView->isHidden()
                    && runPageScript(this->webView->page(),
                                     QStringLiteral("location.protocol.indexOf('http') === 0 && document.readyState === 'complete'"),
                                     5000) == QVariant(true);
            },
            timeoutMs);
        QObject::disconnect(counting);
        return shown;
    }

    // What differs from the page set-up every login shares: scripts on in
    // the view, the frame red while the dialog is active and grey while it
    // is not. Empty when nothing does.
    QString setUpDifference()
    {
        if (!this->webView->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled))
            return QStringLiteral("scripts are off in the view");
        const struct
        {
            bool active;
            const char *style;
        } frames[] = {{false, "QDialog{background-color: rgb(50, 50, 50);}"},
                      {true, "QDialog{background-color: rgb(239, 50, 50);}"}};
        for (const auto &f : frames) {
            emit this->ncActive(f.active);
            if (this->styleSheet() != QLatin1String(f.style))
                return QStringLiteral("frame while %1: %2").arg(f.active ? "active" : "inactive", this->styleSheet());
        }
        return QString();
    }

    // What differs from each page load and each cookie reaching the dialog
    // once: one page set into the view, then one cookie set into the view's
    // store (which takes cookies once a page has run). A slot wired twice
    // shows here. Empty when nothing does.
    QString handlingDifference(int timeoutMs = 30000)
    {
        QStringList differences;
        int loads = 0;
        const int handledBefore = loadEvents;
        const QMetaObject::Connection counting =
            QObject::connect(this->webView, &QWebEngineView::loadFinished, [&loads](bool) { ++loads; });
        this->webView->setHtml(QStringLiteral("<p>once</p>"), QUrl(QStringLiteral("http://127.0.0.1/")));
        // The dialog's connections run before this one in the same signal:
        // once it has counted one, the dialog has seen it as often as it will.
        const bool loaded = QTest::qWaitFor([&]() { return loads > 0; }, timeoutMs);
        QObject::disconnect(counting);
        if (!loaded)
            return QStringLiteral("the page never finished loading");
        if (loadEvents - handledBefore != loads)
            differences << QStringLiteral("%1 page loads handled %2 times").arg(loads).arg(loadEvents - handledBefore);

        const int cookiesBefore = cookieEvents;
        this->webProfile->cookieStore()->setCookie(QNetworkCookie("ly_once", "1"),
                                                   QUrl(QStringLiteral("http://127.0.0.1/")));
        if (!QTest::qWaitFor([&]() { return cookieEvents > cookiesBefore; }, timeoutMs))
            differences << QStringLiteral("the cookie never reached the dialog");
        else if (cookieEvents - cookiesBefore != 1)
            differences << QStringLiteral("one cookie handled %1 times").arg(cookieEvents - cookiesBefore);
        return differences.join(QStringLiteral("; "));
    }

    int cookieEvents = 0;
    void cookieAddedSlots(const QNetworkCookie &cookie) override
    {
        ++cookieEvents;
        Dialog::cookieAddedSlots(cookie);
    }
    int loadEvents = 0;
    void webLoadFinishedSlots(bool ok) override
    {
        ++loadEvents;
        Dialog::webLoadFinishedSlots(ok);
    }
};

// A cookie as a view's store reports it: name, value, domain, path "/".
inline QNetworkCookie cookieOn(const QString &name, const QString &value, const QString &domain)
{
    QNetworkCookie c(name.toUtf8(), value.toUtf8());
    c.setDomain(domain);
    c.setPath(QStringLiteral("/"));
    return c;
}

} // namespace LYTest
