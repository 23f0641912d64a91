/*
 * Runs a scripted HTTP server on a thread of its own, so that a test can set answers and look at
 * what a client sent. A new socket is entered in conns; its bytes collect in a buffer, from which
 * process() cuts requests, logs them, picks an answer and has answer() write it. Routes, handler,
 * default answer and log are shared with the test thread under one mutex, while sockets are
 * touched on the server thread only. Starting, dropping connections and shutting down therefore
 * run there as blocking calls, which would deadlock if made from a handler.
 */
#include "LYFakeHttpServer.h"

#include <QHash>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace LYTest {

namespace {

// Anything bigger than this in a request head is a broken client or test.
constexpr int kMaxHead = 1 << 20;

// A code not listed still gets a phrase, so the status line keeps its three parts: 418 goes out as
// "HTTP/1.1 418 Status".
QByteArray reasonFor(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// HTTP header names ignore case; the same comparison serves for tokens such as "close" and
// "100-continue".
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Gives the first match, or null when there is none, so an absent header differs from an empty
// one. The pointer leads into the list and holds only while the list is unchanged.
const QByteArray *findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (sameName(h.first, name))
            return &h.second;
    }
    return nullptr;
}

// Queues QSslSocket objects where the base class would create plain ones; start() relies on this
// when it casts the pending sockets.
class TlsListener : public QTcpServer
{
public:
    TlsListener(QSslCertificate cert, QSslKey key, QObject *parent)
        : QTcpServer(parent), m_cert(std::move(cert)), m_key(std::move(key)) {}

protected:
    void incomingConnection(qintptr fd) override
    {
        // With the listener as parent, deleting the listener also frees sockets whose handshake
        // has not finished.
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        s->setLocalCertificate(m_cert);
        s->setPrivateKey(m_key);
        addPendingConnection(s);
        s->startServerEncryption();
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
};

} // namespace

// An absent header and one with an empty value both come back empty; hasHeader() tells them apart.
QByteArray LYHttpRequest::header(const QByteArray &name) const
{
    const QByteArray *v = findHeader(headers, name);
    return v ? *v : QByteArray();
}

bool LYHttpRequest::hasHeader(const QByteArray &name) const
{
    return findHeader(headers, name) != nullptr;
}

// Shows repeated headers, which header() hides by returning the first one.
int LYHttpRequest::headerCount(const QByteArray &name) const
{
    int n = 0;
    for (const auto &h : headers)
        n += sameName(h.first, name) ? 1 : 0;
    return n;
}

LYHttpAnswer LYHttpAnswer::make(int status, const QByteArray &body, const QByteArray &contentType)
{
    LYHttpAnswer a;
    a.status = status;
    a.body = body;
    if (!contentType.isEmpty())
        a.header("Content-Type", contentType);
    return a;
}

// Frames the body here, with sizes in hex: "hello" in chunks of 2 becomes
// "2\r\nhe\r\n2\r\nll\r\n1\r\no\r\n0\r\n\r\n". chunkSize is the loop's step and must be above
// zero. As the framing is part of body, cutAfter and pieceSize count the size lines too.
LYHttpAnswer LYHttpAnswer::makeChunked(int status, const QByteArray &body, int chunkSize,
                                       const QByteArray &contentType)
{
    LYHttpAnswer a = make(status, QByteArray(), contentType);
    for (int at = 0; at < body.size(); at += chunkSize) {
        const QByteArray chunk = body.mid(at, chunkSize);
        a.body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    a.body += "0\r\n\r\n";
    a.header("Transfer-Encoding", "chunked");
    return a;
}

// answer() checks the mode before it builds a head, so the default status and empty body are never
// sent.
LYHttpAnswer LYHttpAnswer::stall()
{
    LYHttpAnswer a;
    a.mode = Mode::Stall;
    return a;
}

LYHttpAnswer LYHttpAnswer::close()
{
    LYHttpAnswer a;
    a.mode = Mode::Close;
    return a;
}

struct LYFakeHttpServer::Impl
{
    // Shared with the test thread, under mutex.
    mutable QMutex mutex;
    QHash<QByteArray, LYHttpAnswer> routes; // key: method + ' ' + path
    Handler handler;
    LYHttpAnswer defaultAnswer = LYHttpAnswer::make(404, "not found");
    QList<LYHttpRequest> requests;
    // Only counts up, also across clearRequests() and closeConnections(), so a connection's serial
    // is not given out twice.
    int connections = 0;

    // Server thread only.
    struct Conn
    {
        int id = 0;
        // Bytes received but not yet consumed: part of a request, or several sent in a row.
        QByteArray buffer;
        bool busy = false;         // an answer is still going out, or the request stalls
        bool continueSent = false; // "100 Continue" sent for the request being read
    };
    QTcpServer *listener = nullptr;
    // Being in this table is what makes a connection live; later steps look the socket up again
    // and stop when it has gone.
    QHash<QTcpSocket *, Conn> conns;

    // Upper-casing lets a route set for "get" match "GET". An empty method gives a key that starts
    // with the space, which is the any-method entry. The path is compared decoded and without its
    // query.
    static QByteArray routeKey(const QByteArray &method, const QString &path)
    {
        return method.toUpper() + ' ' + path.toUtf8();
    }

    // Tries the exact method, then the any-method route, then the handler, then the default. What
    // is found is copied under the lock, so the test thread may replace it while the copy is in
    // use.
    LYHttpAnswer choose(const LYHttpRequest &req)
    {
        Handler h;
        LYHttpAnswer routed;
        {
            QMutexLocker lock(&mutex);
            auto it = routes.constFind(routeKey(req.method, req.path));
            if (it == routes.constEnd())
                it = routes.constFind(routeKey(QByteArray(), req.path));
            if (it != routes.constEnd()) {
                routed = *it;
            } else if (!handler) {
                return defaultAnswer;
            } else {
                h = handler;
            }
        }
        // Outside the lock: the handler, or a route's wait, may read the
        // server's records.
        if (h)
            return h(req);
        if (routed.beforeAnswer)
            routed.beforeAnswer();
        return routed;
    }

    void accept(QTcpSocket *s)
    {
        int id;
        {
            QMutexLocker lock(&mutex);
            id = ++connections;
        }
        Conn c;
        c.id = id;
        conns.insert(s, c);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
        // Removing the entry first makes pending work on this socket stop. deleteLater() is needed
        // because the socket is still emitting this signal.
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
            conns.remove(s);
            s->deleteLater();
        });
        // Data may have arrived before readyRead was connected, and no further signal is due for
        // it.
        if (s->bytesAvailable() > 0)
            onRead(s);
    }

    void onRead(QTcpSocket *s)
    {
        auto it = conns.find(s);
        if (it == conns.end())
            return;
        // Bytes are taken in even while the connection is busy; process() leaves them in the
        // buffer until the current answer is out.
        it->buffer.append(s->readAll());
        process(s);
    }

    // Parses and answers every complete request in the buffer, one at a time.
    void process(QTcpSocket *s)
    {
        // Looked up afresh in each round, because answer() may have closed the connection, which
        // removes its entry, or marked it busy.
        for (;;) {
            auto it = conns.find(s);
            if (it == conns.end() || it->busy)
                return;
            Conn &c = *it;
            const int headEnd = c.buffer.indexOf("\r\n\r\n");
            // No blank line yet means the head is incomplete: wait for more, but give up on the
            // connection once the buffer passes the limit.
            if (headEnd < 0) {
                if (c.buffer.size() > kMaxHead)
                    s->abort();
                return;
            }
            LYHttpRequest req;
            if (!parseHead(c.buffer.left(headEnd), &req)) {
                s->abort();
                return;
            }
            // A missing or non-numeric Content-Length reads as 0, which gives a request without a
            // body.
            const qint64 length = req.header("Content-Length").trimmed().toLongLong();
            const int bodyStart = headEnd + 4;
            // Nothing is consumed until the body is complete, so the head is parsed again on each
            // read. With the blank line at 50 and a length of 10, bodyStart is 54 and 64 bytes
            // must be there.
            if (c.buffer.size() - bodyStart < length) {
                // Such a client holds its body back until it gets this interim reply. The flag
                // keeps it to one per request, since this point is reached again on each partial
                // read.
                if (!c.continueSent && sameName(req.header("Expect").trimmed(), "100-continue")) {
                    s->write("HTTP/1.1 100 Continue\r\n\r\n");
                    c.continueSent = true;
                }
                return;
            }
            req.body = c.buffer.mid(bodyStart, int(length));
            // What stays in the buffer is the start of the next request, which the loop goes on
            // with.
            c.buffer.remove(0, bodyStart + int(length));
            c.continueSent = false;
            req.connection = c.id;
            {
                // Logged before an answer is chosen, so a handler already finds its own request in
                // the log, and stalled or closed requests are counted too.
                QMutexLocker lock(&mutex);
                requests.append(req);
            }
            answer(s, req, choose(req));
        }
    }

    static bool parseHead(const QByteArray &head, LYHttpRequest *req)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // The request line must be exactly method, target and version; a doubled space adds an
        // empty part and is refused.
        if (first.size() != 3)
            return false;
        req->method = first[0];
        req->target = first[1];
        req->version = first[2];
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            // Splits at the first colon, so "Host: a:80" keeps "a:80" as its value. A line without
            // a colon, or with nothing before it, spoils the whole head.
            const int colon = line.indexOf(':');
            if (colon <= 0)
                return false;
            req->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Origin form, or absolute form when the client takes us for its proxy.
        const QUrl u = req->target.startsWith('/')
                           ? QUrl(QStringLiteral("http://x") + QString::fromUtf8(req->target))
                           : QUrl(QString::fromUtf8(req->target));
        // The path is decoded for matching routes, the query is kept encoded: "/a%20b?x=%20" gives
        // "/a b" and "x=%20".
        req->path = u.path(QUrl::FullyDecoded);
        req->query = u.query(QUrl::FullyEncoded);
        for (const auto &h : req->headers) {
            if (!sameName(h.first, "Cookie"))
                continue;
            // Splits at the first '=' only: "a=1; b=x=y; c" gives a as "1", b as "x=y" and c as
            // empty. A name that comes twice keeps its last value.
            for (const QByteArray &pair : h.second.split(';')) {
                const QByteArray p = pair.trimmed();
                if (p.isEmpty())
                    continue;
                const int eq = p.indexOf('=');
                if (eq < 0)
                    req->cookies.insert(QString::fromUtf8(p), QString());
                else
                    req->cookies.insert(QString::fromUtf8(p.left(eq)), QString::fromUtf8(p.mid(eq + 1)));
            }
        }
        return true;
    }

    // The pointer is good only until conns changes, so fetch it again after anything that may
    // close a socket.
    Conn *conn(QTcpSocket *s)
    {
        auto it = conns.find(s);
        return it == conns.end() ? nullptr : &*it;
    }

    // Takes the answer by value, because applyRange() rewrites it and the stored route must stay
    // as it was set.
    void answer(QTcpSocket *s, const LYHttpRequest &req, LYHttpAnswer a)
    {
        Conn *c = conn(s);
        if (!c)
            return;
        if (a.mode == LYHttpAnswer::Mode::Stall) {
            // With busy set, later requests on this connection stay unread in the buffer.
            c->busy = true;
            return;
        }
        if (a.mode == LYHttpAnswer::Mode::Close) {
            // Set before disconnecting, since the disconnect may remove the entry at once and
            // leave c dangling.
            c->busy = true;
            s->disconnectFromHost();
            return;
        }
        if (a.honourRange)
            applyRange(req, &a);

        // HTTP gives these statuses no body, so neither a body nor a computed length is sent for
        // them.
        const bool noBody = a.status == 204 || a.status == 304 || (a.status >= 100 && a.status < 200);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonFor(a.status) + "\r\n";
        for (const auto &h : a.headers)
            head += h.first + ": " + h.second + "\r\n";
        for (const QByteArray &cookie : a.setCookies)
            head += "Set-Cookie: " + cookie + "\r\n";
        // Counts the whole body even for HEAD or a cut answer, which lets the client notice that
        // bytes are missing.
        if (!noBody && !findHeader(a.headers, "Content-Length") && !findHeader(a.headers, "Transfer-Encoding"))
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        // HTTP/1.1 keeps the connection unless told to close it; HTTP/1.0 closes it unless the
        // client asks for keep-alive.
        const bool clientCloses = sameName(req.header("Connection").trimmed(), "close")
                                  || (req.version == "HTTP/1.0" && !sameName(req.header("Connection").trimmed(), "keep-alive"));
        const bool closeAfter = a.closeAfter || clientCloses;
        if (closeAfter && !findHeader(a.headers, "Connection"))
            head += "Connection: close\r\n";
        head += "\r\n";
        s->write(head);

        const QByteArray body = (noBody || req.method == "HEAD") ? QByteArray() : a.body;
        // A 10-byte body with cutAfter 4 announces 10 and sends 4. A limit at or above the body's
        // size cuts nothing, and the answer goes out normally.
        if (a.cutAfter >= 0 && a.cutAfter < body.size()) {
            // The rest never comes: the connection is cut or goes silent.
            s->write(body.left(a.cutAfter));
            c->busy = true;
            if (!a.stallWhenCut)
                s->disconnectFromHost();
            return;
        }
        if (a.pieceSize <= 0 || body.isEmpty()) {
            s->write(body);
            finish(s, closeAfter);
            return;
        }
        // Holds back further requests until the last piece is out, or their answers would mix with
        // this body.
        c->busy = true;
        sendPieces(s, body, 0, a.pieceSize, a.pieceDelayMs, closeAfter);
    }

    // Sends one piece and schedules the next. 10 bytes in pieces of 4 go out from 0, 4 and 8, the
    // last being 2 long, as mid() stops at the end. size must be above zero; answer() sees to
    // that.
    void sendPieces(QTcpSocket *s, QByteArray body, int from, int size, int delayMs, bool closeAfter)
    {
        Conn *c = conn(s);
        if (!c)
            return; // dropped meanwhile
        s->write(body.mid(from, size));
        const int next = from + size;
        if (next >= body.size()) {
            // Cleared before process() runs, which would otherwise return at once.
            c->busy = false;
            finish(s, closeAfter);
            // Requests that came in meanwhile have already raised their readyRead, so they are
            // taken up from here.
            if (!closeAfter)
                process(s);
            return;
        }
        // The socket is the timer's context: a dropped connection cancels the rest.
        QTimer::singleShot(delayMs, s, [this, s, body, next, size, delayMs, closeAfter] {
            sendPieces(s, body, next, size, delayMs, closeAfter);
        });
    }

    void finish(QTcpSocket *s, bool closeAfter)
    {
        if (closeAfter) {
            if (Conn *c = conn(s))
                c->busy = true; // read nothing more from it
            // Closes only after the bytes already written have gone out.
            s->disconnectFromHost();
        }
    }

    static void applyRange(const LYHttpRequest &req, LYHttpAnswer *a)
    {
        a->header("Accept-Ranges", "bytes");
        static const QRegularExpression re(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
        const auto m = re.match(QString::fromLatin1(req.header("Range").trimmed()));
        if (!m.hasMatch() || a->status != 200)
            return;
        const qint64 total = a->body.size();
        const qint64 from = m.captured(1).toLongLong();
        qint64 to = m.captured(2).isEmpty() ? total - 1 : qMin(m.captured(2).toLongLong(), total - 1);
        if (from >= total || to < from) {
            a->status = 416;
            a->header("Content-Range", "bytes */" + QByteArray::number(total));
            a->body.clear();
            return;
        }
        a->status = 206;
        a->header("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                                         + QByteArray::number(total));
        a->body = a->body.mid(int(from), int(to - from + 1));
    }

    void dropAll()
    {
        const auto sockets = conns.keys();
        conns.clear();
        for (QTcpSocket *s : sockets) {
            // This drops the signal connections, not the network one, so abort() does not run the
            // disconnected handler; hence the explicit deleteLater().
            s->disconnect();
            s->abort();
            s->deleteLater();
        }
    }

    // Server thread, on the way out: the sockets are the listener's children.
    void shutDown()
    {
        for (QTcpSocket *s : conns.keys()) {
            s->disconnect();
            s->abort();
        }
        conns.clear();
        // Frees its child sockets at once, without needing the event loop again. It is null, and
        // the delete does nothing, when the server never listened.
        delete listener;
        listener = nullptr;
    }
};

// The thread runs from construction on, so blocking calls through m_context work even if listen()
// is never called.
LYFakeHttpServer::LYFakeHttpServer()
    : m_thread(new QThread), m_context(new QObject), m_impl(new Impl)
{
    m_thread->setObjectName(QStringLiteral("LYFakeHttpServer"));
    m_context->moveToThread(m_thread);
    m_thread->start();
}

// The order matters: sockets are closed while the event loop still runs, then the thread is
// joined, and m_impl goes last because calls on that thread use it.
LYFakeHttpServer::~LYFakeHttpServer()
{
    QMetaObject::invokeMethod(m_context, [this] { m_impl->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context; // its thread has ended
    delete m_thread;
    delete m_impl;
}

bool LYFakeHttpServer::listen()
{
    return start(false, QSslCertificate(), QSslKey());
}

bool LYFakeHttpServer::listenTls(const QSslCertificate &cert, const QSslKey &key)
{
    return start(true, cert, key);
}

bool LYFakeHttpServer::start(bool tls, const QSslCertificate &cert, const QSslKey &key)
{
    bool ok = false;
    // Capturing by reference works because the caller waits until the lambda is done. That wait
    // also makes m_port readable afterwards.
    QMetaObject::invokeMethod(m_context, [&] {
        if (m_impl->listener)
            return;
        QTcpServer *l = tls ? new TlsListener(cert, key, m_context) : new QTcpServer(m_context);
        // TLS: a connection is taken once its handshake is done, so a refused
        // handshake never counts as a connection.
        QObject::connect(l, &QTcpServer::newConnection, l, [this, l, tls] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied.
            while (QTcpSocket *s = l->nextPendingConnection()) {
                if (!tls) {
                    m_impl->accept(s);
                    continue;
                }
                auto *ssl = static_cast<QSslSocket *>(s);
                QObject::connect(ssl, &QSslSocket::encrypted, ssl, [this, ssl] { m_impl->accept(ssl); });
                // Frees a socket whose handshake failed, which accept() never sees.
                QObject::connect(ssl, &QSslSocket::disconnected, ssl, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which is read back below.
        if (!l->listen(QHostAddress::LocalHost, 0)) {
            delete l;
            return;
        }
        m_impl->listener = l;
        m_port = l->serverPort();
        ok = true;
    }, Qt::BlockingQueuedConnection);
    m_tls = ok && tls;
    return ok;
}

// Usable after a successful listen; pathAndQuery must begin with '/'. It is filled in last, so
// that the "%2" in "/a%20b" is not taken for a placeholder.
QUrl LYFakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_port)
                    .arg(pathAndQuery));
}

// Replaces an earlier route of the same method and path, and applies to requests answered from now
// on.
void LYFakeHttpServer::setAnswer(const QByteArray &method, const QString &path, const LYHttpAnswer &answer)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->routes.insert(Impl::routeKey(method, path), answer);
}

// Asked only when no route matches; an empty handler brings the default answer back.
void LYFakeHttpServer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->handler = std::move(handler);
}

void LYFakeHttpServer::setDefaultAnswer(const LYHttpAnswer &answer)
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->defaultAnswer = answer;
}

// Returns a copy, so a test can go through it while the server adds more.
QList<LYHttpRequest> LYFakeHttpServer::requests() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->requests;
}

int LYFakeHttpServer::requestCount() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->requests.size();
}

LYHttpRequest LYFakeHttpServer::lastRequest() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->requests.isEmpty() ? LYHttpRequest() : m_impl->requests.constLast();
}

void LYFakeHttpServer::clearRequests()
{
    QMutexLocker lock(&m_impl->mutex);
    m_impl->requests.clear();
}

int LYFakeHttpServer::connectionCount() const
{
    QMutexLocker lock(&m_impl->mutex);
    return m_impl->connections;
}

// Returns once the connections are gone. The listener stays, so clients can connect again.
void LYFakeHttpServer::closeConnections()
{
    QMetaObject::invokeMethod(m_context, [this] { m_impl->dropAll(); }, Qt::BlockingQueuedConnection);
}

} // namespace LYTest
