#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QThread;
class QObject;

namespace LYTest {

// One request as the fake server read it.
struct LYHttpRequest
{
    QByteArray method;
    QByteArray target;  // as on the request line: "/p?q" or, through a proxy, "http://h:p/p?q"
    QByteArray version; // "HTTP/1.1"
    QString path;       // decoded path of the target
    QString query;      // query text after '?', as sent
    QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
    QMap<QString, QString> cookies;               // from the Cookie header
    QByteArray body;
    int connection = 0; // serial of the connection that carried it (1, 2, ...)

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    int headerCount(const QByteArray &name) const;
    QUrlQuery queryItems() const { return QUrlQuery(query); }
};

// What the fake server does with a request.
struct LYHttpAnswer
{
    enum class Mode {
        Answer, // send status, headers and body
        Stall,  // read the request, never answer, keep the connection open
        Close   // read the request, close the connection without a byte
    };
    Mode mode = Mode::Answer;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added unless given here
    QList<QByteArray> setCookies;                 // each the value of one Set-Cookie header
    QByteArray body;
    // Answer "Range: bytes=<n>-" (and "bytes=<n>-<m>") with 206 and Content-Range,
    // or 416 when it starts past the end.
    bool honourRange = false;
    // When pieceSize > 0 the body goes out in pieces of that size, pieceDelayMs apart.
    int pieceSize = 0;
    int pieceDelayMs = 0;
    // Close the connection after this answer (otherwise keep-alive unless the client said close).
    bool closeAfter = false;
    // When >= 0, only this many bytes of the body go out (the announced length
    // stays that of the whole body); then the connection is cut, or, with
    // stallWhenCut, kept open without another byte.
    int cutAfter = -1;
    bool stallWhenCut = false;
    // Runs on the server's thread before a route's answer goes; it may wait
    // there (a test's gate), and the server answers nothing else meanwhile.
    std::function<void()> beforeAnswer;

    static LYHttpAnswer make(int status, const QByteArray &body,
                             const QByteArray &contentType = "text/plain; charset=utf-8");
    // body sent with "Transfer-Encoding: chunked" in chunks of chunkSize
    // bytes: no length is announced.
    static LYHttpAnswer makeChunked(int status, const QByteArray &body, int chunkSize,
                                    const QByteArray &contentType = "text/plain; charset=utf-8");
    static LYHttpAnswer stall();
    static LYHttpAnswer close();
    LYHttpAnswer &header(const QByteArray &name, const QByteArray &value)
    {
        headers.append({name, value});
        return *this;
    }
    LYHttpAnswer &cookie(const QByteArray &setCookieValue)
    {
        setCookies.append(setCookieValue);
        return *this;
    }
};

// A scripted HTTP/1.1 (optionally HTTPS) server on 127.0.0.1 and an ephemeral
// port. It runs its own thread and event loop, so a client that blocks the test
// thread is served too. It records every request, and answers by route
// (method + path, then any method + path), then by the handler, then by the
// default answer (404 until set). Handlers run on the server's thread.
// Every accessor may be called from any thread.
class LYFakeHttpServer
{
public:
    using Handler = std::function<LYHttpAnswer(const LYHttpRequest &)>;

    LYFakeHttpServer();
    ~LYFakeHttpServer(); // closes every connection, stops and joins the thread
    LYFakeHttpServer(const LYFakeHttpServer &) = delete;
    LYFakeHttpServer &operator=(const LYFakeHttpServer &) = delete;

    bool listen();                                                    // plain HTTP
    bool listenTls(const QSslCertificate &cert, const QSslKey &key); // HTTPS
    quint16 port() const { return m_port; }
    bool isTls() const { return m_tls; }
    // "http(s)://127.0.0.1:<port>" + pathAndQuery.
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    QString urlText(const QString &pathAndQuery = QStringLiteral("/")) const { return url(pathAndQuery).toString(); }

    // method empty: any method.
    void setAnswer(const QByteArray &method, const QString &path, const LYHttpAnswer &answer);
    void setAnswer(const QString &path, const LYHttpAnswer &answer) { setAnswer(QByteArray(), path, answer); }
    void setHandler(Handler handler);
    void setDefaultAnswer(const LYHttpAnswer &answer);

    QList<LYHttpRequest> requests() const;
    int requestCount() const;
    LYHttpRequest lastRequest() const; // an empty request when none
    void clearRequests();
    int connectionCount() const;       // connections accepted so far (TLS: handshake done)

    // Drops every open connection (stalled ones included).
    void closeConnections();

private:
    struct Impl;
    bool start(bool tls, const QSslCertificate &cert, const QSslKey &key);

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread; parent of the listener and sockets
    Impl *m_impl = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
};

} // namespace LYTest

// So that answers can be columns of data-driven tests.
Q_DECLARE_METATYPE(LYTest::LYHttpAnswer)
