#include "HuyaChatPage.h"

#include "LYGuardedPage.h"

#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <mutex>

// The page is compiled into a static library: its resources are registered
// by name, outside any namespace, once.
static void registerPageResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(LYHuya); });
}

namespace Rara {

HuyaChatPage::HuyaChatPage(HuyaPageBridge::Sink sink, QObject *parent)
    : QObject(parent)
    , m_profile(new QWebEngineProfile(this)) // no storage name: off the record
    , m_view(new QWebEngineView)
    , m_channel(new QWebChannel(this))
    , m_bridge(new HuyaPageBridge(std::move(sink), this))
{
    registerPageResources();
    auto *page = new LYGuardedPage(QStringLiteral("huya chat page"), m_profile, m_view);
    page->setAllowed(pageUrl());
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_view->setPage(page);
    m_channel->registerObject(QStringLiteral("DMHuya"), m_bridge);
    page->setWebChannel(m_channel);
    connect(page, &QWebEnginePage::loadFinished, this, &HuyaChatPage::loadFinished);
    page->load(page->allowed());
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
