#pragma once

#include "LYDanMuRecord.h"
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYReceivedLines.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"
#include "WyccDM.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

// A CC receiver wired to loopback fakes: identifier service, room pages and
// gift list on the web fake, the chat on the websocket fake; the page's
// waits short and its heartbeat every second (hidden pages fire timers about
// once a second at best).
template <class Receiver = Rara::WyccDM>
struct WyccRigOf
{
    static constexpr int kHeartbeatMs = 1000;

    LYTest::LYTempAppData appData;
    LYTest::LYFakeWyccWeb web;
    LYTest::LYFakeWyccServer chat;
    LYTest::LYReceivedLines lines;
    QStringList figures;
    std::unique_ptr<Receiver> dm;

    // limits: more [Limits] values (a gift wait, say).
    bool setUp(const QString &chatEndpoint = QString(), const QString &loginService = QString(),
               const QList<QPair<QString, int>> &limits = {})
    {
        if (!web.listen() || !chat.listen())
            return false;
        const QString origin = web.origin();
        appData.writeServices({{QStringLiteral("wycc.chat"), chatEndpoint.isNull() ? chat.url() : chatEndpoint},
                               {QStringLiteral("wycc.login"), loginService.isNull() ? origin : loginService},
                               {QStringLiteral("wycc.web"), origin},
                               {QStringLiteral("giftlist.api"), origin}},
                              QList<QPair<QString, int>>{{QStringLiteral("wycc.heartbeatMs"), kHeartbeatMs},
                                                         {QStringLiteral("huomao.heartbeatMs"), kHeartbeatMs}}
                                  + limits);
        dm.reset(new Receiver);
        dm->setPageTimings(10, 300, 10);
        dm->setLoadWait(2000);
        QObject::connect(dm.get(), &Rara::WyccDM::receiveMsg, [this](const QString &t, int k) { lines.add(t, k); });
        QObject::connect(dm.get(), &Rara::WyccDM::receiveInfo, [this](const QString &info) { figures.append(info); });
        return true;
    }

    QString roomUrl(const QString &path = QStringLiteral("/361433")) const { return web.url(path); }

    bool waitStatus(const QString &line, int count = 1, int timeoutMs = 60000)
    {
        return LYTest::waitFor([&] { return lines.statusLines().count(line) >= count; }, timeoutMs);
    }
    bool waitRecords(int n, int timeoutMs = 60000)
    {
        return LYTest::waitFor([&] { return lines.records().size() >= n; }, timeoutMs);
    }
    // Messages of that sid and command the fake has seen.
    int seen(int sid, int command) const { return chat.messagesOf(sid, command).size(); }
    // Started, keyed and in the room, the follow query answered. Without
    // scheme: the room's address as "127.0.0.1:<port>/<path>".
    bool startChat(const QString &path = QStringLiteral("/361433"), bool scheme = true)
    {
        const int follows = seen(40962, 3);
        const QString room = roomUrl(path);
        dm->startDanMu(scheme ? room : room.mid(room.indexOf(QLatin1String("://")) + 3));
        return waitStatus(LYDanMuStatusText::connected()) && LYTest::waitFor([&] {
                   return seen(40962, 3) > follows && chat.keyedClients() == 1;
               });
    }
    QJsonObject lastFigures() const
    {
        return figures.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(figures.last().toUtf8()).object();
    }
};

using WyccRig = WyccRigOf<>;
