#pragma once

#include "LYFakeDouyuServer.h"
#include "LYFakeHttpServer.h"
#include "LYTempAppData.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace LYTest {

// A Douyu room on loopback for a receiver's tests: a fresh app-data folder,
// the fake chat server, and one fake web server for the room API and the
// gift list, named in the service file.
struct LYDouyuRoom
{
    static QString site() { return QStringLiteral("https://www.site.test"); }

    std::unique_ptr<LYTempAppData> appData;
    std::unique_ptr<LYFakeDouyuServer> chat;
    std::unique_ptr<LYFakeHttpServer> http;

    // Makes and starts everything; the service file names the fake chat
    // server and the limits given.
    bool open(const QList<QPair<QString, int>> &limits = {})
    {
        appData.reset(new LYTempAppData);
        chat.reset(new LYFakeDouyuServer);
        http.reset(new LYFakeHttpServer);
        if (!chat->listen() || !http->listen())
            return false;
        writeServices(chatAddress(), limits);
        return true;
    }
    QString chatAddress() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(chat->port()); }
    // Names chatAddress as the chat server instead.
    void writeServices(const QString &chatAddress, const QList<QPair<QString, int>> &limits = {})
    {
        appData->writeServices({{QStringLiteral("douyu.chat"), chatAddress},
                                {QStringLiteral("douyu.api"), http->urlText(QString())},
                                {QStringLiteral("douyu.web"), site()},
                                {QStringLiteral("douyu.avatar"), QString()},
                                {QStringLiteral("giftlist.api"), http->urlText(QString())}},
                               limits);
    }
    // The servers stop before the folder goes.
    void close()
    {
        chat.reset();
        http.reset();
        appData.reset();
    }
};

} // namespace LYTest
