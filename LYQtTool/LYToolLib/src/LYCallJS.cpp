#include "LYCallJS.h"

#include "LYGuardedPage.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
constexpr int kLoadWaits = 5;
constexpr int kDefaultLoadWaitMs = 1000;
} // namespace

struct LYCallJS::WaitState
{
    std::atomic_bool pageLoaded{false};
    // A refused navigation reports a failed load of the page that stays.
    bool loadedAtStart = false;
    int refusalsSeen = 0;
    std::atomic_int waitMs{kDefaultLoadWaitMs};
    // Guards owner: a task reaches the object only under the lock and only
    // while owner is set; the destructor clears it and wakes every task.
    std::mutex mutex;
    std::condition_variable wake;
    LYCallJS *owner = nullptr;
};

LYCallJS::LYCallJS(QString url, QObject *parent)
    : QObject(parent)
    , webChannel(new QWebChannel)
    , webView(new QWebEngineView)
    , waitState(std::make_shared<WaitState>())
{
    waitState->owner = this;
    auto *page = new LYGuardedPage(QStringLiteral("LYCallJS"), webView);
    webView->setPage(page);
    // Only this object is published; the page sees its public slot and signals.
    webChannel->registerObject(QStringLiteral("cppObject"), this);
    webView->page()->setWebChannel(webChannel);
    // A navigation that starts makes the page unready until it finishes.
    connect(webView, &QWebEngineView::loadStarted, this, [this] {
        waitState->loadedAtStart = waitState->loadedAtStart || waitState->pageLoaded;
        waitState->pageLoaded = false;
    });
    connect(webView, &QWebEngineView::loadFinished, this, &LYCallJS::loadFinished);
    connect(webView, &QWebEngineView::loadFinished, this, &LYCallJS::onViewLoadFinished, Qt::DirectConnection);
    page->setAllowed(QUrl(url, QUrl::TolerantMode));
    webView->load(page->allowed());
}

LYCallJS::~LYCallJS()
{
    {
        std::lock_guard<std::mutex> lock(waitState->mutex);
        waitState->owner = nullptr;
    }
    waitState->wake.notify_all();
    delete webView;
    delete webChannel;
}

void LYCallJS::load(QString url)
{
    waitState->pageLoaded = false;
    waitState->loadedAtStart = false;
    auto *page = static_cast<LYGuardedPage *>(webView->page());
    page->setAllowed(QUrl(url, QUrl::TolerantMode));
    webView->load(page->allowed());
}

void LYCallJS::setLoadWaitMs(int ms)
{
    waitState->waitMs = qMax(1, ms);
}

void LYCallJS::runJS(QString script)
{
    std::shared_ptr<WaitState> state = waitState;
    QThreadPool::globalInstance()->start([state, script] {
        std::unique_lock<std::mutex> lock(state->mutex);
        int waits = 0;
        while (!state->pageLoaded) {
            const auto step = std::chrono::milliseconds(state->waitMs.load());
            if (state->wake.wait_for(lock, step, [&] { return state->owner == nullptr; }))
                return; // the bridge is gone
            if (state->pageLoaded)
                break;
            if (++waits >= kLoadWaits) {
                qWarning("load html failed!");
                LYCallJS *owner = state->owner;
                QMetaObject::invokeMethod(owner, [owner] { emit owner->callJSFailed(); }, Qt::QueuedConnection);
                return;
            }
        }
        if (state->owner) {
            QMetaObject::invokeMethod(state->owner, "runJSinBrowserThread", Qt::QueuedConnection,
                                      Q_ARG(QString, script));
        }
    });
}

void LYCallJS::runJSinBrowserThread(QString func)
{
    // A new page may have started loading since the task looked: wait again.
    if (!waitState->pageLoaded) {
        runJS(func);
        return;
    }
    webView->page()->runJavaScript(func);
}

void LYCallJS::transmitResult(QString result)
{
    // A chat page posts every message through here: no line per result.
    emit callFinished(result);
}

void LYCallJS::transmitSessionResult(QString result, double session)
{
    emit sessionResult(result, session);
}

void LYCallJS::onViewLoadFinished(bool ok)
{
    qDebug("LYCallJS: load finished: %s", ok ? "true" : "false");
    auto *page = static_cast<LYGuardedPage *>(webView->page());
    const bool refused = page->refusals() != waitState->refusalsSeen;
    waitState->refusalsSeen = page->refusals();
    // A refused navigation away leaves the loaded page as it was.
    waitState->pageLoaded = ok || (refused && waitState->loadedAtStart);
    waitState->loadedAtStart = false;
}

QString LYCallJS::jsCall(const QString &function, const QJsonArray &args)
{
    const QByteArray json = QJsonDocument(args).toJson(QJsonDocument::Compact);
    QString literals = QString::fromUtf8(json.mid(1, json.size() - 2));
    // '<' only occurs inside strings here; escaping it keeps "</script>" inert
    // should the text ever be placed in a page. U+2028/9 end lines in old engines.
    literals.replace(QLatin1Char('<'), QLatin1String("\\u003c"));
    literals.replace(QChar(0x2028), QLatin1String("\\u2028"));
    literals.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return function + QLatin1Char('(') + literals + QLatin1String(");");
}
