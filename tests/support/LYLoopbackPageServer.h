#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace LYTest {

// A tiny HTTP responder on 127.0.0.1 for pages shown by web views. Every
// GET is answered with the one page set; while held, requests are kept
// waiting (a page that never loads) until release() answers them.
class LYLoopbackPageServer : public QObject
{
    Q_OBJECT
public:
    explicit LYLoopbackPageServer(QObject *parent = nullptr);

    bool listen();
    QString url(const QString &path = QStringLiteral("/")) const;

    void setPage(const QByteArray &html) { m_page = html; }
    void hold() { m_held = true; }
    void release();
    int requestCount() const { return m_requests; }

signals:
    void requestArrived();

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QByteArray m_page;
    bool m_held = false;
    int m_requests = 0;
    QList<QPointer<QTcpSocket>> m_waiting;
};

} // namespace LYTest
