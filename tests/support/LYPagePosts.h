#pragma once

// The chat benchmarks' page-to-host baseline: a hidden page of their own
// posts texts to the host exactly as the chat pages do (the plug-ins' outbox,
// a round trip through the web channel for each post, the same number in
// flight) but receives and decodes nothing. What it reaches is the ceiling
// the web channel sets for a page's records on this machine at this moment.
// Include from benchmark sources that add tests/support/pageposts/
// LYPagePosts.qrc to their target.

#include "LYCallJS.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace LYTest {

class LYPagePosts
{
public:
    // sink gets every posted text, on this thread, before the page's post
    // is answered.
    explicit LYPagePosts(std::function<void(const QString &)> sink)
        : m_js(QStringLiteral("qrc:/LYPagePosts/index.html"))
    {
        QObject::connect(&m_js, &LYCallJS::callFinished, [this](const QString &text) {
            if (!m_ready && text == QLatin1String("posts page ready")) {
                m_ready = true;
                if (m_wait)
                    m_wait->quit();
            }
        });
        QObject::connect(&m_js, &LYCallJS::sessionResult, [sink](const QString &text, double) { sink(text); });
    }

    // The page loaded and its channel is up; false when timeoutMs passed first.
    bool waitReady(int timeoutMs)
    {
        if (m_ready)
            return true;
        QEventLoop loop;
        m_wait = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_wait = nullptr;
        return m_ready;
    }

    // Posts count texts: pattern with every "{n}" replaced by first,
    // first + 1, ...; returns at once.
    void post(const QString &pattern, qint64 first, int count, int inFlight, int maxWaiting)
    {
        m_js.runJS(LYCallJS::jsCall(QStringLiteral("postTexts"),
                                    QJsonArray{pattern, double(first), count, inFlight, maxWaiting}));
    }

private:
    LYCallJS m_js;
    bool m_ready = false;
    QEventLoop *m_wait = nullptr;
};

} // namespace LYTest
