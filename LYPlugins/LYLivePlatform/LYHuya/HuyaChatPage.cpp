#include "HuyaChatPage.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtDebug>

#include <mutex>

// The page is compiled into a static library: its resources are registered
// by name, outside any namespace, once.
static void registerPageResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(LYHuya); });
}

namespace Rara {

namespace {

class GuardedPage : public QWebEnginePage
{
public:
    GuardedPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        const bool own = isMainFrame && url.adjusted(QUrl::RemoveFragment) == HuyaChatPage::pageUrl();
        if (!own)
            qWarning("huya chat page: navigation refused (%s)", qPrintable(url.scheme()));
        return own;
    }
    QWebEnginePage *createWindow(WebWindowType) override
    {
        qWarning("huya chat page: new window refused");
        return nullptr;
    }
    void javaScriptAlert(const QUrl &, const QString &msg) override
    {
        qDebug("huya chat page: alert refused: %s", qPrintable(msg.left(200)));
    }
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &) override
    {
        qDebug("huya chat page (%d): %s", line, qPrintable(message.left(500)));
    }
};

} // namespace

HuyaChatPage::HuyaChatPage(HuyaPageBridge::Sink sink, QObject *parent)
    : QObject(parent)
    , m_profile(new QWebEngineProfile(this)) // no storage name: off the record
    , m_view(new QWebEngineView)
    , m_channel(new QWebChannel(this))
    , m_bridge(new HuyaPageBridge(std::move(sink), this))
{
    registerPageResources();
    auto *page = new GuardedPage(m_profile, m_view);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_view->setPage(page);
    m_channel->registerObject(QStringLiteral("DMHuya"), m_bridge);
    page->setWebChannel(m_channel);
    connect(page, &QWebEnginePage::loadFinished, this, &HuyaChatPage::loadFinished);
    page->load(pageUrl());
}

HuyaChatPage::~HuyaChatPage()
{
    // The page uses the profile: it goes first.
    delete m_view;
}

QWebEnginePage *HuyaChatPage::page() const
{
    return m_view->page();
}

void HuyaChatPage::runScript(const QString &script)
{
    m_view->page()->runJavaScript(script);
}

} // namespace Rara
