#pragma once

#include <QVariant>
#include <QWebEnginePage>
#include <QtTest>

namespace LYTest {

// Runs a script in a web page and waits (processing events) for its result;
// "<no answer>" when none comes within timeoutMs. Include from web tests only.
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

} // namespace LYTest
