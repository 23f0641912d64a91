#pragma once

#include "LYToolLibGlobal.h"

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <memory>

class QWebChannel;
class QWebEngineView;

// Drives a page that nobody sees: loads it into an off-screen view, runs
// script text in it on request and relays what the page reports. The page
// reaches this object over a web channel as "cppObject" and calls
// transmitResult(text); the text comes back as callFinished(text). A page
// that runs sessions calls transmitSessionResult(text, session) instead,
// which comes back as sessionResult(text, session).
class LYTOOLLIB_EXPORT LYCallJS : public QObject
{
    Q_OBJECT
public:
    explicit LYCallJS(QString url, QObject *parent = nullptr);
    ~LYCallJS() override;

    // Loads another page into the same view. Scripts asked for from now on
    // wait for this page; the previous page's load no longer counts.
    void load(QString url);

    // Returns at once. The script runs on this object's thread once the page
    // has loaded, or never: after five waits without a loaded page the
    // script is dropped and callJSFailed() is emitted.
    void runJS(QString script);

    // Script text that calls `function` with `args` written as JSON
    // literals, so outside values can never change what the script does.
    static QString jsCall(const QString &function, const QJsonArray &args = QJsonArray());

    // Length of one wait for the page (1000 ms); tests shorten it.
    void setLoadWaitMs(int ms);

signals:
    void loadFinished(bool ok);
    void callFinished(QString result);
    // session: the page's mark of the session the text belongs to.
    void sessionResult(QString result, double session);
    void callJSFailed();

private slots:
    void runJSinBrowserThread(QString func);

public slots:
    void transmitResult(QString result);
    void transmitSessionResult(QString result, double session);

private:
    struct WaitState;

    void onViewLoadFinished(bool ok);

    QWebChannel *webChannel;
    QWebEngineView *webView;
    // Shared with the waiting tasks, which may outlive this object; holds the
    // page-loaded flag they read.
    std::shared_ptr<WaitState> waitState;
};
