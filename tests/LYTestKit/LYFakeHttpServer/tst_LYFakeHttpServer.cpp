/*
 * Tests the fake HTTP server from the client's side, with requests written out by hand on plain or
 * TLS sockets so that the answer can be checked as raw bytes. Replies are collected until the
 * server closes the connection, so the last request on a connection carries "Connection: close";
 * without it the read would go on until 10 s of silence. The sockets use blocking waits that do
 * not run the test thread's event loop, so the server has to do its work without that loop.
 */
#include "LYFakeHttpServer.h"
#include "LYTestCa.h"
#include "LYTestMain.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>

using LYTest::LYFakeHttpServer;
using LYTest::LYHttpAnswer;
using LYTest::LYHttpRequest;

namespace {

// Reads from s until the server closes the connection.
QByteArray readToClose(QTcpSocket &s)
{
    QByteArray out;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10000))
        out += s.readAll();
    // The connection can close during the last wait with bytes still buffered; this read picks
    // them up. After a time-out the result is whatever had arrived by then.
    return out + s.readAll();
}

// Gives an empty array when the connection fails, which the callers notice because their checks on
// the reply's content fail.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(10000))
        return QByteArray();
    s.write(request);
    return readToClose(s);
}

} // namespace

// The parts of the fake that the client tests do not reach on their own.
class TestLYFakeHttpServer : public QObject
{
    Q_OBJECT
private slots:
    // The file is ten bytes, offsets 0 to 9. "bytes=3-" therefore gives 3-9, seven bytes, while
    // offset 10 is the first one past the end and draws a 416 that names only the total size.
    void rangeAnswers_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("none") << QByteArray() << QByteArray("HTTP/1.1 200 OK") << QByteArray() << QByteArray("0123456789");
        QTest::newRow("from 3") << QByteArray("bytes=3-") << QByteArray("HTTP/1.1 206 Partial Content")
                                << QByteArray("bytes 3-9/10") << QByteArray("3456789");
        QTest::newRow("2 to 4") << QByteArray("bytes=2-4") << QByteArray("HTTP/1.1 206 Partial Content")
                                << QByteArray("bytes 2-4/10") << QByteArray("234");
        QTest::newRow("past end") << QByteArray("bytes=10-") << QByteArray("HTTP/1.1 416 Range Not Satisfiable")
                                  << QByteArray("bytes */10") << QByteArray();
    }
    void rangeAnswers()
    {
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, body);
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        LYHttpAnswer a = LYHttpAnswer::make(200, "0123456789");
        a.honourRange = true;
        server.setAnswer("GET", QStringLiteral("/file"), a);

        QByteArray request = "GET /file HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        // The row without a range sends no Range header at all, not an empty one.
        if (!range.isEmpty())
            request += "Range: " + range + "\r\n";
        const QByteArray reply = exchange(server.port(), request + "\r\n");
        QVERIFY2(reply.startsWith(statusLine + "\r\n"), reply.constData());
        QCOMPARE(reply.contains("Content-Range: " + contentRange + "\r\n"), !contentRange.isEmpty());
        // The length must be that of the part sent, such as 3 for "bytes=2-4", and not the full
        // 10.
        QVERIFY(reply.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
        QVERIFY(reply.endsWith("\r\n\r\n" + body));
    }

    // Two pipelined requests on one connection are both recorded and answered, in order.
    void keepAliveServesSeveralRequests()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setAnswer("GET", QStringLiteral("/a"), LYHttpAnswer::make(200, "first"));
        server.setAnswer(QStringLiteral("/b"), LYHttpAnswer::make(201, "second"));
        // Both requests go out in one write. The first leaves the connection open, and the second
        // asks for the close that ends the read.
        const QByteArray reply = exchange(server.port(),
                                          "GET /a?x=1&y=%20z HTTP/1.1\r\nHost: x\r\nCookie: k=v; s=t=u\r\n\r\n"
                                          "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
        QVERIFY2(reply.startsWith("HTTP/1.1 200 OK\r\n"), reply.constData());
        QVERIFY(reply.indexOf("first") < reply.indexOf("HTTP/1.1 201 Created\r\n"));
        QVERIFY(reply.endsWith("second"));

        const QList<LYHttpRequest> reqs = server.requests();
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(reqs[0].connection, reqs[1].connection);
        QCOMPARE(reqs[0].path, QStringLiteral("/a"));
        QCOMPARE(reqs[0].queryItems().queryItemValue(QStringLiteral("y"), QUrl::FullyDecoded), QStringLiteral(" z"));
        // A cookie is split at its first equals sign only, so "s=t=u" has the value "t=u".
        QCOMPARE(reqs[0].cookies.value(QStringLiteral("s")), QStringLiteral("t=u"));
        QCOMPARE(reqs[0].cookies.size(), 2);
        QCOMPARE(reqs[1].method, QByteArray("POST"));
        QCOMPARE(reqs[1].body, QByteArray("abc"));
    }

    void slowBodyComesInPieces()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        LYHttpAnswer a = LYHttpAnswer::make(200, "aaaabbbbcccc");
        a.pieceSize = 4;
        a.pieceDelayMs = 100;
        server.setDefaultAnswer(a);
        // Started before connecting: the time to connect can only add to the total, which does no
        // harm to a lower bound.
        QElapsedTimer t;
        t.start();
        const QByteArray reply = exchange(server.port(), "GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
        QVERIFY(reply.endsWith("\r\n\r\naaaabbbbcccc"));
        // Twelve bytes in pieces of four make three pieces with 100 ms between them, 200 ms in
        // all; the bound leaves 10 ms for timer rounding.
        QVERIFY2(t.elapsed() >= 190, QByteArray::number(t.elapsed()).constData()); // two pauses
    }

    // A client that waits for "100 Continue" gets it; the handler sees the body.
    void expectContinueAndHandler()
    {
        LYFakeHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const LYHttpRequest &r) {
            // Reversing the body shows that the handler ran with all five bytes, which a fixed
            // answer could not show.
            QByteArray reversed = r.body;
            std::reverse(reversed.begin(), reversed.end());
            return LYHttpAnswer::make(200, reversed);
        });
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(s.waitForConnected(10000));
        s.write("PUT /x HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
        QVERIFY(s.waitForReadyRead(10000));
        // Compared whole, so nothing of the final answer may come before the body has been sent.
        QCOMPARE(s.readAll(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        s.write("hello");
        const QByteArray reply = readToClose(s);
        QVERIFY2(reply.startsWith("HTTP/1.1 200 OK\r\n"), reply.constData());
        QVERIFY(reply.endsWith("olleh"));
    }

    void tlsWithTestCa()
    {
        LYTest::LYTestCa ca;
        QVERIFY2(ca.isValid(), qPrintable(ca.errorString()));
        LYFakeHttpServer server;
        QVERIFY(server.listenTls(ca.serverCertificate(), ca.serverKey()));
        QCOMPARE(server.url(QStringLiteral("/p")).toString(),
                 QStringLiteral("https://127.0.0.1:%1/p").arg(server.port()));
        server.setDefaultAnswer(LYHttpAnswer::make(200, "secret page"));

        QSslSocket s;
        QSslConfiguration conf = s.sslConfiguration();
        // Replaces the socket's CA list instead of adding to it, so the test CA is the only one
        // trusted here. It must be set before the connection starts.
        conf.setCaCertificates({ca.caCertificate()});
        s.setSslConfiguration(conf);
        // The address is also the name the certificate is checked against, so the server
        // certificate has to be valid for 127.0.0.1.
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        QVERIFY2(s.waitForEncrypted(10000), qPrintable(s.errorString()));
        s.write("GET /p HTTP/1.1\r\nConnection: close\r\n\r\n");
        QVERIFY(readToClose(s).endsWith("secret page"));
        QCOMPARE(server.requestCount(), 1);

        // The second certificate is signed by nobody the client trusts.
        LYFakeHttpServer other;
        QVERIFY(other.listenTls(ca.untrustedCertificate(), ca.untrustedKey()));
        QSslSocket refused;
        // Same configuration as above, so the server's certificate is what makes the difference.
        refused.setSslConfiguration(conf);
        refused.connectToHostEncrypted(QStringLiteral("127.0.0.1"), other.port());
        QVERIFY(!refused.waitForEncrypted(10000));
        // Tells a rejected certificate from a connection that failed or timed out for another
        // reason.
        QVERIFY(!refused.sslHandshakeErrors().isEmpty());
        // A connection whose handshake fails is not counted by the server.
        QCOMPARE(other.connectionCount(), 0);
    }
};

LY_TEST_MAIN_CORE(TestLYFakeHttpServer)
#include "tst_LYFakeHttpServer.moc"
