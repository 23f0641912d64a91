#pragma once

#include "LYFakeHttpServer.h"
#include "LYTempAppData.h"

#include <QByteArray>

namespace LYTest {

// For the HTTP body bound: while it lives, services.ini's [Limits]
// http.maxBodyBytes is limit, and a fake server answers every request with
// a body of length bytes, its length announced or sent in chunks without one.
class LYBodyLimitServer
{
public:
    LYBodyLimitServer(int limit, int length, bool chunked);

    bool isListening() const { return m_listening; }
    QString urlText(const QString &pathAndQuery = QStringLiteral("/")) const { return m_server.urlText(pathAndQuery); }
    const QByteArray &body() const { return m_body; }

private:
    LYTempAppData m_appData;
    LYFakeHttpServer m_server;
    QByteArray m_body;
    bool m_listening;
};

} // namespace LYTest
