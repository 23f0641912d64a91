// What a host that cannot keep up with a flood of chat costs. The real
// receivers against their loopback fakes; each fake's own thread floods the
// room it serves at 50,000 chats a second, minding the connection's flow
// control (a batch waits while the last one is still in the fake's buffer),
// and the host, a receiveMsg slot on the main thread, spends 50 us on each
// record, so it takes about 20,000 a second.
//
// Memory: 60 s of the flood into a Douyu receiver, beside the same flood
// with a host that spends nothing on a record and keeps up (the baseline,
// same run): resident memory's growth over what it was before the flood
// (its peak, and at the end), the records waiting for the host (the most,
// and at the end), the records the host got and the chats the server wrote.
//
// Calls: on every receiver with a reading thread of its own (TCP, polled,
// websocket), the same flood and host, and a stop, a start in another room
// or a delete 1 s or 4 s into the flood: how long the call took, the
// records it let out, and the records waiting at it; beside them, from the
// same run, the same call 1 s into the flood with a host that keeps up.
// (The receivers' tests judge what such a call lets out; how long it takes
// is this figure.)
//
// A server's close: on every receiver with a connection of its own (TCP,
// websocket), the same flood with a host at 1 ms a record, until the records
// waiting reach the bound (the reading then waits for the host) or 2 s past
// it (the systems' buffers are full by then and the flood is held); then
// the flood stops and the server closes properly, as its program does (what
// the client's system has no room for stays in the server's, the close
// behind it); the keep-alive every second. The chats the host got before the
// close's first line, of those the server wrote, and the connections made;
// beside them, from the same run, the same flood closed after a second with
// a host that keeps up.
//
// Each row runs in a child process of its own, so that peaks do not mix.
#include "BilibiliDM.h"
#include "ChushouDM.h"
#include "DouyuDM.h"
#include "InkeDM.h"
#include "LYBenchChild.h"
#include "LYBenchmarkSummary.h"
#include "LYChatFlood.h"
#include "LYDanMuRecord.h"
#include "LYDouyuFlood.h"
#include "LYDouyuRoom.h"
#include "LYFakeBilibiliServer.h"
#include "LYFakeBilibiliWeb.h"
#include "LYFakeChushouChat.h"
#include "LYFakeHttpServer.h"
#include "LYFakeInkeServer.h"
#include "LYFakeInkeWeb.h"
#include "LYFakeLongzhuWeb.h"
#include "LYFakePandaServer.h"
#include "LYFakePandaWeb.h"
#include "LYFakeQuanminServer.h"
#include "LYFakeQuanminWeb.h"
#include "LYFakeZhanqiServer.h"
#include "LYHostQueue.h"
#include "LYProcessMemory.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"
#include "LongzhuDM.h"
#include "PandaDM.h"
#include "QuanminDM.h"
#include "ZhanqiDM.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 50000;    // chats a second
constexpr int kHostSlotUs = 50; // what the host spends on a record
constexpr int kMemorySeconds = 60;
constexpr int kJoinMs = 30000;

const char *const kCallMs = "call ms";
const char *const kLetOut = "let out";
const char *const kWaitingAtCall = "waiting at call";
const char *const kOutBeforeCall = "out before call";
const char *const kPeakGrowth = "peak growth MB";
const char *const kEndGrowth = "end growth MB";
const char *const kMostWaiting = "most waiting";
const char *const kEndWaiting = "end waiting";
const char *const kRecords = "records";
const char *const kWritten = "chats written";
const char *const kDelivered = "delivered";
const char *const kConnections = "connections";
const char *const kCloseLines = "close lines";
constexpr int kSlowHostUs = 1000; // a host far behind: every pause of the reading lasts a second
constexpr int kCloseKeepAliveMs = 1000;
constexpr int kCloseAfterMs = 1000; // the flood a host that keeps up gets
constexpr int kHeldFloodMs = 2000;  // the flood past the bound that fills the buffers

enum class CloseShape { HostKeepsUp, AtTheBound, FloodHeld };
const CloseShape kCloseShapes[] = {CloseShape::HostKeepsUp, CloseShape::AtTheBound, CloseShape::FloodHeld};

QString chatText(int i)
{
    return QStringLiteral("第%1条：主播晚上好").arg(i);
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One platform's receiver against its fakes, and a flood into the room it
// joins.
class Room
{
public:
    virtual ~Room() = default;
    // The fakes listen and the service file names them.
    virtual bool open() = 0;
    virtual Rara::LYDanMuReceiver *make() = 0;
    // Starts the receiver; true once it is in the room.
    virtual bool join(Rara::LYDanMuReceiver &dm) = 0;
    virtual void startFlood() = 0;
    virtual void stopFlood() = 0;
    // Chats the server has written so far; -1 when it does not count them.
    virtual int written() const { return -1; }
    // A room the flood does not reach, for a start in another room; where the
    // fakes serve one room only, one they do not serve (the start's look-up
    // then fails on the receiver's thread, after the call).
    virtual QString otherRoom() const = 0;
    // The flood stops, and the server closes the connection properly as its
    // program does; returns once written() holds. False for a chat without a
    // connection of its own.
    virtual bool endFlood() { return false; }
    // The connections the receiver made to the chat.
    virtual int connections() const { return 0; }
    // The chat sends a keep-alive.
    virtual bool keepsAlive() const { return true; }
};

// A raw TCP chat: the flood is LYChatFlood's.
template <class Server>
class TcpRoom : public Room
{
public:
    void startFlood() override { flood.start(chat, kRate * 600, kRate, [this](int i) { return chatBytes(i); }); }
    void stopFlood() override { flood.stop(); }
    int written() const override { return flood.written(); }
    bool endFlood() override
    {
        flood.stopAndEnd(LYTest::LYServerEnd::After::Written);
        return LYTest::waitFor([this] { return flood.isFinished(); }, kJoinMs, 1);
    }
    int connections() const override { return chat.connectionCount(); }

protected:
    virtual QByteArray chatBytes(int i) const = 0;

    // Goes after the server, whose thread writes it.
    LYTest::LYChatFlood flood;
    LYTest::LYTempAppData appData;
    Server chat;
};

class DouyuRoom : public Room
{
public:
    bool open() override { return room.open(); }
    Rara::LYDanMuReceiver *make() override { return new Rara::DouyuDM; }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(LYTest::LYDouyuRoom::site() + QStringLiteral("/4321"));
        return room.chat->waitForRequests(QStringLiteral("joingroup"), 1, kJoinMs);
    }
    void startFlood() override { flood.start(*room.chat, kRate * 600, kRate); }
    void stopFlood() override { flood.stop(); }
    int written() const override { return flood.written(); }
    QString otherRoom() const override { return LYTest::LYDouyuRoom::site() + QStringLiteral("/5678"); }
    bool endFlood() override
    {
        flood.stopAndEnd(LYTest::LYServerEnd::After::Written);
        return LYTest::waitFor([this] { return flood.isFinished(); }, kJoinMs, 1);
    }
    int connections() const override { return room.chat->connectionCount(); }

private:
    LYTest::LYDouyuFlood flood;
    LYTest::LYDouyuRoom room;
};

class ZhanqiRoom : public TcpRoom<LYTest::LYFakeZhanqiServer>
{
public:
    bool open() override
    {
        if (!web.listen() || !chat.listen())
            return false;
        appData.writeServices({{QStringLiteral("zhanqi.web"), web.urlText(QString())},
                               {QStringLiteral("giftlist.api"), web.urlText(QString())}});
        using LYTest::LYHttpAnswer;
        web.setAnswer("GET", QStringLiteral("/9527"),
                      LYHttpAnswer::make(200,
                                         "<html><script>var cfg = {\"oRoom\":{\"RoomId\":123456,\"ComLayer\":\"1\"},"
                                         "\"oUser\":{\"uid\":\"777\",\"x\":1}};</script></html>",
                                         "text/html"));
        web.setAnswer("GET", QStringLiteral("/api/static/live.roomid/123456.json"),
                      LYHttpAnswer::make(
                          200, json({{"code", 0},
                                     {"data", QJsonObject{{"id", 123456},
                                                          {"flashvars",
                                                           QJsonObject{{"Servers", LYTest::LYFakeZhanqiServer::serversValue(
                                                                                       QStringLiteral("127.0.0.1"),
                                                                                       chat.port())}}}}}})));
        web.setAnswer("GET", QStringLiteral("/api/public/room.viewer"),
                      LYHttpAnswer::make(200, json({{"code", 0},
                                                    {"data", QJsonObject{{"gid", 3}, {"sid", "sid-1"}, {"timestamp", 1700000000}}}})));
        web.setAnswer("GET", QStringLiteral("/api/v1/platform_gift/info"),
                      LYHttpAnswer::make(200, json({{"code", 0}, {"data", QJsonObject()}})));
        return true;
    }
    Rara::LYDanMuReceiver *make() override { return new Rara::ZhanqiDM; }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(web.urlText(QStringLiteral("/9527")));
        return chat.waitForRequests(QStringLiteral("loginreq"), 1, kJoinMs);
    }
    QString otherRoom() const override { return web.urlText(QStringLiteral("/9528")); }

private:
    QByteArray chatBytes(int i) const override
    {
        return LYTest::LYFakeZhanqiServer::chatMessage(i, QStringLiteral("u"), chatText(i));
    }
    LYTest::LYFakeHttpServer web;
};

class QuanminRoom : public TcpRoom<LYTest::LYFakeQuanminServer>
{
public:
    bool open() override
    {
        if (!web.listen() || !chat.listen())
            return false;
        appData.writeServices({{QStringLiteral("quanmin.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(chat.port())},
                               {QStringLiteral("quanmin.mobile"), web.mobileOrigin()},
                               {QStringLiteral("giftlist.api"), QString()}});
        return true;
    }
    Rara::LYDanMuReceiver *make() override { return new Rara::QuanminDM; }
    bool keepsAlive() const override { return false; }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(QStringLiteral("https://www.quanmin.tv/8888"));
        return chat.waitForLogins(1, kJoinMs);
    }
    QString otherRoom() const override { return QStringLiteral("https://www.quanmin.tv/9999"); }

private:
    QByteArray chatBytes(int i) const override
    {
        return LYTest::LYFakeQuanminServer::chatMessage(i, QStringLiteral("观众"), chatText(i));
    }
    LYTest::LYFakeQuanminWeb web;
};

class PandaRoom : public TcpRoom<LYTest::LYFakePandaServer>
{
public:
    bool open() override
    {
        if (!web.listen() || !chatInfo.listen() || !chat.listen())
            return false;
        chatInfo.setChatServer(chat.port());
        appData.writeServices({{QStringLiteral("panda.web"), web.origin()},
                               {QStringLiteral("panda.chatinfo"), chatInfo.origin()},
                               {QStringLiteral("panda.image"), QStringLiteral("https://img.test")}});
        return true;
    }
    Rara::LYDanMuReceiver *make() override { return new Rara::PandaDM; }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(web.roomAddress());
        return chat.waitForLogins(1, kJoinMs);
    }
    QString otherRoom() const override { return web.origin() + QStringLiteral("/999999"); }

private:
    QByteArray chatBytes(int i) const override
    {
        return LYTest::LYFakePandaServer::chatMessage(i, QStringLiteral("u"), chatText(i));
    }
    LYTest::LYFakePandaWeb web;
    LYTest::LYFakePandaWeb chatInfo;
};

class BilibiliRoom : public TcpRoom<LYTest::LYFakeBilibiliServer>
{
public:
    bool open() override
    {
        if (!web.listen() || !chat.listen())
            return false;
        appData.writeServices(web.addresses());
        web.setChatServer(QStringLiteral("127.0.0.1"), QString::number(chat.port()));
        return true;
    }
    Rara::LYDanMuReceiver *make() override
    {
        auto *dm = new Rara::BilibiliDM;
        dm->setFirstHeartbeatDelay(0);
        return dm;
    }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(QString::fromLatin1(LYTest::LYFakeBilibiliWeb::kRoomNumber));
        return chat.waitForJoins(1, kJoinMs);
    }
    QString otherRoom() const override { return QStringLiteral("7777"); }

private:
    QByteArray chatBytes(int i) const override
    {
        return LYTest::LYFakeBilibiliServer::message(LYTest::LYFakeBilibiliServer::danmu(i, QStringLiteral("观众"), chatText(i)));
    }
    LYTest::LYFakeBilibiliWeb web;
};

// Polls back to back, 500 items a poll.
constexpr int kPerPoll = 500;

class ChushouRoom : public Room
{
public:
    bool open() override
    {
        if (!chat.listen())
            return false;
        chat.setMaxItemsPerPoll(kPerPoll);
        appData.writeServices(
            {{QStringLiteral("chushou.chat"), chat.origin()}, {QStringLiteral("chushou.web"), QStringLiteral("http://127.0.0.1:9")}});
        return true;
    }
    Rara::LYDanMuReceiver *make() override
    {
        auto *dm = new Rara::ChushouDM;
        dm->setPollPause(0);
        return dm;
    }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(QStringLiteral("http://127.0.0.1:9/room/12345.htm"));
        return LYTest::waitFor([&] { return chat.pollCount() >= 2; }, kJoinMs);
    }
    QString otherRoom() const override { return QStringLiteral("http://127.0.0.1:9/room/67890.htm"); }
    void startFlood() override
    {
        chat.startFlood(QStringLiteral("12345"),
                        [](int i) { return LYTest::LYFakeChushouChat::chatItem(QStringLiteral("观众"), chatText(i)); });
    }
    void stopFlood() override { chat.stopFlood(); }

private:
    LYTest::LYTempAppData appData;
    LYTest::LYFakeChushouChat chat;
};

class LongzhuRoom : public Room
{
public:
    bool open() override
    {
        if (!web.listen())
            return false;
        web.setBatchSize(kPerPoll);
        return true;
    }
    Rara::LYDanMuReceiver *make() override
    {
        auto *dm = new Rara::LongzhuDM;
        dm->setPollPause(0);
        return dm;
    }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(web.roomAddress());
        return LYTest::waitFor([&] { return !web.polls().isEmpty(); }, kJoinMs);
    }
    QString otherRoom() const override { return web.roomAddress() + QStringLiteral("0"); }
    void startFlood() override
    {
        web.startFlood([](int i) {
            return LYTest::LYFakeLongzhuWeb::chatMessage(LYTest::LYFakeLongzhuWeb::user(i, QStringLiteral("观众")),
                                                        chatText(i));
        });
    }
    void stopFlood() override { web.stopFlood(); }

private:
    LYTest::LYLongzhuHosts web;
};

class InkeRoom : public Room
{
public:
    bool open() override
    {
        if (!web.listen() || !chat.listen())
            return false;
        web.setChatServer(chat.address());
        appData.writeServices({{QStringLiteral("inke.webapi"), web.origin()}});
        return true;
    }
    Rara::LYDanMuReceiver *make() override { return new Rara::InkeDM; }
    bool join(Rara::LYDanMuReceiver &dm) override
    {
        dm.startDanMu(web.roomAddress());
        return chat.waitForSockets(1, kJoinMs);
    }
    QString otherRoom() const override { return web.roomAddress(QStringLiteral("7788")); }
    void startFlood() override
    {
        chat.startFlood(
            [](int i) {
                return LYTest::LYFakeInkeServer::messageFrame(LYTest::LYFakeInkeServer::chat(QStringLiteral("观众"), 1, chatText(i)));
            },
            kRate);
    }
    void stopFlood() override { chat.stopFlood(); }
    int written() const override { return chat.flooded(); }
    bool endFlood() override
    {
        chat.stopFlood();
        chat.endSockets(LYTest::LYServerEnd::After::Written);
        return true;
    }
    int connections() const override { return chat.sockets().size(); }

private:
    LYTest::LYTempAppData appData;
    LYTest::LYFakeInkeWeb web;
    LYTest::LYFakeInkeServer chat;
};

enum class Platform { Douyu, Zhanqi, Quanmin, Panda, Bilibili, Chushou, Longzhu, Inke };
const Platform kPlatforms[] = {Platform::Douyu,    Platform::Zhanqi,  Platform::Quanmin, Platform::Panda,
                               Platform::Bilibili, Platform::Chushou, Platform::Longzhu, Platform::Inke};

const char *nameOf(Platform platform)
{
    switch (platform) {
    case Platform::Douyu:
        return "Douyu";
    case Platform::Zhanqi:
        return "Zhanqi";
    case Platform::Quanmin:
        return "Quanmin";
    case Platform::Panda:
        return "Panda";
    case Platform::Bilibili:
        return "Bilibili";
    case Platform::Chushou:
        return "Chushou";
    case Platform::Longzhu:
        return "Longzhu";
    case Platform::Inke:
        return "Inke";
    }
    return "?";
}

std::unique_ptr<Room> roomOf(Platform platform)
{
    switch (platform) {
    case Platform::Douyu:
        return std::make_unique<DouyuRoom>();
    case Platform::Zhanqi:
        return std::make_unique<ZhanqiRoom>();
    case Platform::Quanmin:
        return std::make_unique<QuanminRoom>();
    case Platform::Panda:
        return std::make_unique<PandaRoom>();
    case Platform::Bilibili:
        return std::make_unique<BilibiliRoom>();
    case Platform::Chushou:
        return std::make_unique<ChushouRoom>();
    case Platform::Longzhu:
        return std::make_unique<LongzhuRoom>();
    case Platform::Inke:
        return std::make_unique<InkeRoom>();
    }
    return nullptr;
}

struct Figures
{
    double values[10] = {};
    char error[120] = {};
};

Figures failed(const char *why)
{
    return LYTest::failedFigures<Figures>(why);
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void busy(int us)
{
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(us);
    while (Clock::now() < until) {
    }
}

// The receiver, a host that counts its records, in a room that is joined.
struct Session
{
    std::unique_ptr<Room> room;
    // After the room: goes first.
    std::unique_ptr<Rara::LYDanMuReceiver> dm;
    int records = 0;
    int slotUs = kHostSlotUs;
    bool counting = false;
    int counted = 0;

    const char *open(Platform platform)
    {
        room = roomOf(platform);
        if (!room->open())
            return "the fakes do not listen";
        dm.reset(room->make());
        QObject::connect(dm.get(), &Rara::LYDanMuReceiver::receiveMsg, dm.get(), [this](QString, int kind) {
            if (kind == DanMuStatus)
                return;
            ++records;
            counted += counting;
            busy(slotUs);
        });
        if (!room->join(*dm))
            return "the receiver did not join the room";
        // Its start's lines are out.
        if (!LYTest::waitFor([&] { return dm->queuedRecords() == 0; }, kJoinMs))
            return "the start's lines stayed";
        QTest::qWait(200);
        return nullptr;
    }
    // The main thread's events run meanwhile; sample() after each turn.
    void run(int ms, const std::function<void()> &sample = nullptr)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        LYTest::waitFor(
            [&] {
                if (sample)
                    sample();
                return Clock::now() >= until;
            },
            ms + 10000, 1);
    }
};

enum class Call { Stop, StartElsewhere, Delete };
const Call kCalls[] = {Call::Stop, Call::StartElsewhere, Call::Delete};

const char *nameOf(Call call)
{
    switch (call) {
    case Call::Stop:
        return "Stop";
    case Call::StartElsewhere:
        return "StartElsewhere";
    case Call::Delete:
        return "Delete";
    }
    return "?";
}

// intoMs 0: the baseline, 1 s into the flood with a host that keeps up.
Figures runCall(Platform platform, Call call, int intoMs)
{
    Session s;
    if (intoMs == 0) {
        s.slotUs = 0;
        intoMs = 1000;
    }
    if (const char *why = s.open(platform))
        return failed(why);
    s.room->startFlood();
    s.run(intoMs);
    Figures f;
    f.values[1] = s.dm->queuedRecords();
    f.values[2] = s.records;
    const Clock::time_point calledAt = Clock::now();
    s.counting = true;
    switch (call) {
    case Call::Stop:
        s.dm->stopDanMu();
        break;
    case Call::StartElsewhere:
        s.dm->startDanMu(s.room->otherRoom());
        break;
    case Call::Delete:
        s.dm.reset();
        break;
    }
    s.counting = false;
    f.values[0] = msBetween(calledAt, Clock::now());
    f.values[3] = s.counted;
    s.room->stopFlood();
    QTest::qWait(300);
    return f;
}

// A host at kSlowHostUs a record, the flood until the bound is reached, or
// kHeldFloodMs past it; or a host that keeps up, the flood for
// kCloseAfterMs. Then the server's close.
Figures runClose(Platform platform, CloseShape shape)
{
    const bool lags = shape != CloseShape::HostKeepsUp;
    Session s;
    s.slotUs = lags ? kSlowHostUs : 0;
    if (const char *why = s.open(platform))
        return failed(why);
    if (s.room->keepsAlive())
        s.dm->setKeepAlivePeriod(kCloseKeepAliveMs);
    int lines = 0;
    int firstLineAt = -1;
    QObject::connect(s.dm.get(), &Rara::LYDanMuReceiver::receiveMsg, s.dm.get(), [&](QString, int kind) {
        if (kind == DanMuStatus && ++lines == 1)
            firstLineAt = s.records;
    });
    const int before = s.records;
    s.room->startFlood();
    if (lags) {
        if (!LYTest::waitFor([&] { return s.dm->readingWaitsForHost(); }, kJoinMs, 1))
            return failed("the records waiting never reached the bound");
        if (shape == CloseShape::FloodHeld)
            s.run(kHeldFloodMs);
    } else {
        s.run(kCloseAfterMs);
    }
    if (!s.room->endFlood())
        return failed("the server does not close");
    const int written = s.room->written();
    // Until the close's line, or until all came, or nothing more comes.
    int last = -1;
    Clock::time_point still = Clock::now();
    LYTest::waitFor(
        [&] {
            if (s.records != last) {
                last = s.records;
                still = Clock::now();
            }
            return lines > 0 || s.records - before >= written || Clock::now() - still > std::chrono::seconds(5);
        },
        300000, 5);
    s.run(500);
    Figures f;
    f.values[0] = written;
    f.values[1] = (firstLineAt < 0 ? s.records : firstLineAt) - before;
    f.values[2] = s.room->connections();
    f.values[3] = lines;
    // What waits goes out to nobody.
    QObject::disconnect(s.dm.get(), &Rara::LYDanMuReceiver::receiveMsg, nullptr, nullptr);
    return f;
}

Figures runMemory(bool lags)
{
    Session s;
    s.slotUs = lags ? kHostSlotUs : 0;
    if (const char *why = s.open(Platform::Douyu))
        return failed(why);
    LYTest::resetPeakResident();
    const double beforeKb = LYTest::processStatusKb("VmRSS:");
    int most = 0;
    s.room->startFlood();
    s.run(kMemorySeconds * 1000, [&] { most = std::max(most, s.dm->queuedRecords()); });
    Figures f;
    f.values[0] = (LYTest::processStatusKb("VmHWM:") - beforeKb) / 1024;
    f.values[1] = (LYTest::processStatusKb("VmRSS:") - beforeKb) / 1024;
    f.values[2] = most;
    f.values[3] = s.dm->queuedRecords();
    f.values[4] = s.records;
    f.values[5] = s.room->written();
    s.room->stopFlood();
    // What waits goes out to nobody: the delete is not measured.
    QObject::disconnect(s.dm.get(), &Rara::LYDanMuReceiver::receiveMsg, nullptr, nullptr);
    return f;
}

// The row in a child process that starts with nothing of the others.
Figures inChild(const std::function<Figures()> &row)
{
    return LYTest::inChildProcess<Figures>("bench_LYHostQueue", row);
}

void measure(benchmark::State &state, const std::function<Figures()> &row, std::initializer_list<const char *> names)
{
    Figures f;
    for (auto _ : state)
        f = inChild(row);
    if (f.error[0]) {
        state.SkipWithError(f.error);
        return;
    }
    int i = 0;
    for (const char *name : names)
        state.counters[name] = f.values[i++];
}

std::string callRowName(Call call, Platform platform, int intoMs)
{
    return std::string(nameOf(call)) + "/" + nameOf(platform) + "/"
           + (intoMs == 0 ? std::string("HostKeepsUp") : std::to_string(intoMs) + "ms");
}

// 0: the baseline (runCall).
const int kCallsAt[] = {0, 1000, 4000};

std::string closeRowName(Platform platform, CloseShape shape)
{
    return std::string("Close/") + nameOf(platform)
           + (shape == CloseShape::HostKeepsUp ? "/HostKeepsUp"
              : shape == CloseShape::AtTheBound ? "/AtTheBound"
                                                : "/FloodHeld");
}

// The receivers with a connection of their own.
const Platform kClosers[] = {Platform::Douyu, Platform::Zhanqi,   Platform::Quanmin,
                             Platform::Panda, Platform::Bilibili, Platform::Inke};

class Summary : public LYTest::LYCounterSummary
{
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%d s of %d Douyu chats a second (%d bytes each)\n", kMemorySeconds, kRate,
                    int(LYTest::LYDouyuFlood::chatTemplate().size()));
        std::printf("%-34s %16s %20s\n", "", "host keeps up", "host 50 us a record");
        const std::pair<const char *, const char *> lines[] = {{kPeakGrowth, "resident growth, peak, MB"},
                                                               {kEndGrowth, "resident growth at the end, MB"},
                                                               {kMostWaiting, "records waiting, most"},
                                                               {kEndWaiting, "records waiting at the end"},
                                                               {kRecords, "records the host got"},
                                                               {kWritten, "chats the server wrote"}};
        for (const auto &line : lines)
            std::printf("%-34s %16s %20s\n", line.second, cell("Memory/HostKeepsUp", line.first).c_str(),
                        cell("Memory/HostLags", line.first).c_str());
        for (Call call : kCalls) {
            std::printf("\n%s in a flood of %d chats a second, the host taking %d us a record (kept up: nothing, "
                        "1 s in)\n",
                        nameOf(call), kRate, kHostSlotUs);
            std::printf("%-10s", "");
            for (int at : kCallsAt)
                std::printf(" %10s %10s %10s", (at == 0 ? std::string("kept up ms") : std::to_string(at / 1000) + " s: ms").c_str(),
                            "let out", "waiting");
            std::printf("\n");
            for (Platform platform : kPlatforms) {
                std::printf("%-10s", nameOf(platform));
                for (int at : kCallsAt) {
                    const std::string row = callRowName(call, platform, at);
                    std::printf(" %10s %10s %10s", cell(row, kCallMs).c_str(), cell(row, kLetOut).c_str(),
                                cell(row, kWaitingAtCall).c_str());
                }
                std::printf("\n");
            }
        }
        std::printf("\nA server's close while the reading waits for the host (%d us a record), keep-alive %d ms:\n"
                    "chats the host got before the close's first line, of those written; connections made\n",
                    kSlowHostUs, kCloseKeepAliveMs);
        std::printf("%-10s %28s %28s %28s\n", "", "host keeps up", "host lags, at the bound",
                    "host lags, flood held");
        for (Platform platform : kClosers) {
            std::printf("%-10s", nameOf(platform));
            for (CloseShape shape : kCloseShapes) {
                const std::string row = closeRowName(platform, shape);
                std::printf(" %10s of %8s, %2s conn", cell(row, kDelivered).c_str(), cell(row, kWritten).c_str(),
                            cell(row, kConnections).c_str());
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto memoryRow = [](bool lags) {
        return [lags](benchmark::State &state) {
            measure(state, [lags] { return runMemory(lags); },
                    {kPeakGrowth, kEndGrowth, kMostWaiting, kEndWaiting, kRecords, kWritten});
        };
    };
    benchmark::RegisterBenchmark("Memory/HostKeepsUp", memoryRow(false))
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Memory/HostLags", memoryRow(true))
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    for (Call call : kCalls) {
        for (Platform platform : kPlatforms) {
            for (int at : kCallsAt) {
                benchmark::RegisterBenchmark(callRowName(call, platform, at).c_str(),
                                             [call, platform, at](benchmark::State &state) {
                                                 measure(state, [call, platform, at] { return runCall(platform, call, at); },
                                                         {kCallMs, kWaitingAtCall, kOutBeforeCall, kLetOut});
                                             })
                    ->Iterations(1)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (Platform platform : kClosers) {
        for (CloseShape shape : kCloseShapes) {
            benchmark::RegisterBenchmark(closeRowName(platform, shape).c_str(),
                                         [platform, shape](benchmark::State &state) {
                                             measure(state, [platform, shape] { return runClose(platform, shape); },
                                                     {kWritten, kDelivered, kConnections, kCloseLines});
                                         })
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    Summary reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
