#pragma once

// The receiver against loopback fakes: the web API host naming the socket.io
// server, and that server.
#include "InkeDM.h"
#include "LYDanMuRecord.h"
#include "LYFakeInkeServer.h"
#include "LYFakeInkeWeb.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <memory>

// What receiveMsg reported.
struct InkeReceived
{
    QString text;
    int kind = 0;
    bool onTestThread = false;
    QJsonObject data() const
    {
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("data")).toObject();
    }
    QString field(const char *key) const { return data().value(QLatin1String(key)).toString(); }
};

struct InkeRig
{
    LYTest::LYTempAppData appData;
    LYTest::LYFakeInkeWeb web;
    LYTest::LYFakeInkeServer chat;
    std::unique_ptr<Rara::InkeDM> dm;
    QList<InkeReceived> got;

    // heartbeatMs: the receiver's heartbeat period.
    bool setUp(int heartbeatMs = Rara::InkeDM::kHeartbeatMs)
    {
        if (!web.listen() || !chat.listen())
            return false;
        web.setChatServer(chat.address());
        appData.writeServices({{QStringLiteral("inke.webapi"), web.origin()}});
        dm.reset(new Rara::InkeDM);
        dm->setKeepAlivePeriod(heartbeatMs);
        QThread *testThread = QThread::currentThread();
        QObject::connect(dm.get(), &Rara::InkeDM::receiveMsg, [this, testThread](QString text, int kind) {
            got.append({text, kind, QThread::currentThread() == testThread});
        });
        return true;
    }

    QString room() const { return web.roomAddress(); }

    QStringList statusLines() const
    {
        QStringList out;
        for (const InkeReceived &r : got) {
            if (r.kind == DanMuStatus)
                out << r.text;
        }
        return out;
    }

    QList<InkeReceived> records() const
    {
        QList<InkeReceived> out;
        for (const InkeReceived &r : got) {
            if (r.kind != DanMuStatus)
                out << r;
        }
        return out;
    }

    // Started, connected, and both start lines reported.
    bool startAndConnect()
    {
        dm->startDanMu(room());
        return chat.waitForSockets(1) && LYTest::waitFor([this] { return statusLines().size() >= 2; });
    }
};

inline QStringList startLines()
{
    return {LYDanMuStatusText::prepareServer(), LYDanMuStatusText::prepareDanMu()};
}

inline QStringList stopLines()
{
    return {LYDanMuStatusText::prepareLeave(), LYDanMuStatusText::left()};
}
