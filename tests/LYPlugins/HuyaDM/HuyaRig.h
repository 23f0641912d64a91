/*
 * Takes a test from nothing to a running chat and collects what the receiver reports. setUp()
 * starts the fakes, writes their addresses to the services and only then builds the receiver;
 * startChat() needs it to have succeeded. Each message the receiver signals goes into lines, which
 * the wait methods poll.
 */
#pragma once

#include "HuyaDM.h"
#include "LYFakeHttpServer.h"
#include "LYFakeHuyaServer.h"
#include "LYReceivedLines.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"

#include <memory>

// A receiver wired to loopback fakes: the room page and gift list on one
// HTTP fake, the chat on the two-listener websocket fake; heartbeats every
// second (hidden pages fire timers about once a second at best).
struct HuyaRig
{
    static constexpr int kHeartbeatMs = 1000;

    LYTest::LYTempAppData appData;
    LYTest::LYFakeHttpServer web;
    LYTest::LYFakeHuyaServer chat;
    LYTest::LYReceivedLines lines;
    // Declared after the fakes and lines, so it is destroyed before them; its signal handler
    // writes to lines.
    std::unique_ptr<Rara::HuyaDM> dm;

    // The numbers go in unquoted, and id also serves as the channel.
    static QByteArray roomPage(const QByteArray &id, const QByteArray &sid)
    {
        return "<html><script>var TT_ROOM_DATA = {\"type\":\"NORMAL\",\"state\":\"ON\"};"
               "var TT_PROFILE_INFO = {\"id\":" + id + ",\"sid\":" + sid + ",\"channel\":" + id
            + ",\"nick\":\"x\"};</script></html>";
    }

    // What the gift-list service answers; set before setUp.
    LYTest::LYHttpAnswer giftList =
        LYTest::LYHttpAnswer::make(200, "{\"code\":0,\"data\":{"
                                        "\"99\":{\"name\":\"Rocket\",\"price\":500,\"iconUrl\":\"\"},"
                                        "\"20206\":{\"name\":\"Flower\",\"price\":100,\"iconUrl\":\"\"},"
                                        "\"4\":{\"name\":\"Odd\",\"price\":\"x\",\"iconUrl\":\"\"}}}",
                                   "application/json");
    // More services.ini [Limits] values; set before setUp.
    QList<QPair<QString, int>> limits;

    // Only a null chatEndpoint selects the fake chat; an empty but non-null one is written as it
    // is.
    bool setUp(const QString &chatEndpoint = QString())
    {
        if (!web.listen() || !chat.listen())
            return false;
        // The sid 4000000000 is above the signed 32-bit limit of 2147483647, so narrowing it to an
        // int would show.
        web.setAnswer(QStringLiteral("/room"), LYTest::LYHttpAnswer::make(200, roomPage("123", "4000000000"), "text/html"));
        web.setAnswer(QStringLiteral("/api/v1/platform_gift/info"), giftList);
        const QString base = web.urlText(QString());
        appData.writeServices({{QStringLiteral("huya.chat"), chatEndpoint.isNull() ? chat.entryUrl() : chatEndpoint},
                               {QStringLiteral("huya.web"), base},
                               {QStringLiteral("giftlist.api"), base}},
                              QList<QPair<QString, int>>{{QStringLiteral("huya.heartbeatMs"), kHeartbeatMs}} + limits);
        dm.reset(new Rara::HuyaDM);
        QObject::connect(dm.get(), &Rara::HuyaDM::receiveMsg, [this](const QString &t, int k) { lines.add(t, k); });
        return true;
    }

    QString roomUrl(const QString &path = QStringLiteral("/room")) const { return web.urlText(path); }

    bool waitStatus(const QString &line, int count = 1, int timeoutMs = 60000)
    {
        return LYTest::waitFor([&] { return lines.statusLines().count(line) >= count; }, timeoutMs);
    }
    // n is the total since setUp(), not the number of new records.
    bool waitRecords(int n, int timeoutMs = 60000)
    {
        return LYTest::waitFor([&] { return lines.records().size() >= n; }, timeoutMs);
    }
    // Started and registered on the proxy.
    bool startChat()
    {
        dm->startDanMu(roomUrl());
        // The status line is not enough: a push needs a client on the proxy, so that is awaited as
        // well.
        return waitStatus(LYDanMuStatusText::connected())
            && LYTest::waitFor([&] { return chat.openClients(LYTest::LYFakeHuyaServer::Proxy) == 1; });
    }
};
