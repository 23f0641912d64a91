#pragma once

// The receiver against loopback fakes: the web host (with the image host),
// the chat-info host on a server of its own, and the chat server.
#include "LYDanMuRecord.h"
#include "LYFakePandaServer.h"
#include "LYFakePandaWeb.h"
#include "LYTempAppData.h"
#include "PandaDM.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// What receiveMsg reported, on the test's thread.
struct PandaReceived
{
    QString text;
    int kind = 0;
    QJsonObject data() const
    {
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("data")).toObject();
    }
    QString field(const char *key) const { return data().value(QLatin1String(key)).toString(); }
};

struct PandaRig
{
    LYTest::LYTempAppData appData;
    LYTest::LYFakePandaWeb web;
    LYTest::LYFakePandaWeb chatInfo;
    LYTest::LYFakePandaServer chat;
    // Before the receiver, which may still report as it goes.
    QList<PandaReceived> got;
    std::unique_ptr<Rara::PandaDM> dm;

    bool setUp()
    {
        if (!web.listen() || !chatInfo.listen() || !chat.listen())
            return false;
        chatInfo.setChatServer(chat.port());
        appData.writeServices({{QStringLiteral("panda.web"), web.origin()},
                               {QStringLiteral("panda.chatinfo"), chatInfo.origin()},
                               {QStringLiteral("panda.image"), QStringLiteral("https://img.test")}});
        dm.reset(new Rara::PandaDM);
        // Restarts at once, so that tests need not wait out the back-off.
        dm->setRestartDelays(0, 0);
        QObject::connect(dm.get(), &Rara::PandaDM::receiveMsg,
                         [this](QString text, int kind) { got.append({text, kind}); });
        return true;
    }

    QString room() const { return web.roomAddress(); }

    QStringList statusLines() const
    {
        QStringList out;
        for (const PandaReceived &r : got) {
            if (r.kind == DanMuStatus)
                out << r.text;
        }
        return out;
    }

    QList<PandaReceived> records() const
    {
        QList<PandaReceived> out;
        for (const PandaReceived &r : got) {
            if (r.kind != DanMuStatus)
                out << r;
        }
        return out;
    }

    bool startAndLogIn()
    {
        dm->startDanMu(room());
        return chat.waitForLogins();
    }
};

inline QStringList pandaStartLines(bool connected)
{
    return {LYDanMuStatusText::prepareDanMu(), LYDanMuStatusText::prepareServer(),
            connected ? LYDanMuStatusText::connected() : LYDanMuStatusText::connectFailed()};
}

inline QStringList pandaLeaveLines()
{
    return {LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
}
