#pragma once

// The receiver against loopback fakes: the web API host naming the socket.io
// server, and that server.
#include "InkeDM.h"
#include "LYDanMuRecord.h"
#include "LYFakeInkeServer.h"
#include "LYFakeInkeWeb.h"
#include "LYReceivedLines.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"

#include <QThread>

#include <memory>

// A chat record's data value.
inline QString field(const LYTest::LYReceived &r, const char *key)
{
    return r.data().value(QLatin1String(key)).toString();
}

struct InkeRig
{
    LYTest::LYTempAppData appData;
    LYTest::LYFakeInkeWeb web;
    LYTest::LYFakeInkeServer chat;
    // Before the receiver, which may still report as it goes.
    LYTest::LYReceivedLines got;
    std::unique_ptr<Rara::InkeDM> dm;
    // Whether every report reached the test's own thread.
    bool allOnTestThread = true;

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
            allOnTestThread = allOnTestThread && QThread::currentThread() == testThread;
            got.add(text, kind);
        });
        return true;
    }

    QString room() const { return web.roomAddress(); }

    QStringList statusLines() const { return got.statusLines(); }
    QList<LYTest::LYReceived> records() const { return got.records(); }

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
