#pragma once

#include "ILiveEvent.h"
#include "LiveAnchorWelfare.h"
#include "LotteryServices.h"
#include "LotteryWsProtocol.h"
#include "LYFakeHostBlock.h"
#include "LYFakeLotteryService.h"
#include "LYFakeSecretStore.h"
#include "LYLotteryPurchase.h"
#include "LYFastWorker.h"
#include "LYTempAppData.h"
#include "LYWaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace AnchorTest {

// A purchase's "data": tickets "<tag>-1" … "<tag>-count".
inline QString purchase(const QString &tag, int count, int money = 1000, const QString &name = QString())
{
    return LYTest::lotteryPurchase(tag, count, money, name);
}

inline QString ordersFrame(const QString &data)
{
    return LotteryWsProtocol::frame(QStringLiteral("lotteryOrders"), data);
}

// A draw centre's relayed message, as the service hands it on.
inline QString relayed(const QString &inner)
{
    return LotteryWsProtocol::liveRepeater(QStringLiteral("1"), QStringLiteral("staff"), QStringLiteral("anchor"), inner);
}

inline QString joined(const QString &sdkId, const QString &plnId)
{
    return relayed(LotteryWsProtocol::innerJoinRoomSuccess(sdkId, plnId));
}

inline QString quit(const QString &sdkId, const QString &plnId)
{
    return relayed(LotteryWsProtocol::innerQuitRoomSuccess(sdkId, plnId));
}

inline QString result(const QString &sdkId, const QString &orderNo, const QString &prize)
{
    return relayed(LotteryWsProtocol::innerLotteryResult({{QStringLiteral("opener_id"), QStringLiteral("x")},
                                                          {QStringLiteral("opener_name"), sdkId},
                                                          {QStringLiteral("order_no"), orderNo},
                                                          {QStringLiteral("lottery_no"), QStringLiteral("L")},
                                                          {QStringLiteral("lottery_result"), prize}}));
}

inline QString userRecord()
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("7")},
                                                       {QStringLiteral("username"), QStringLiteral("anchor-sdk")},
                                                       {QStringLiteral("password"), QStringLiteral("room-pw")},
                                                       {QStringLiteral("token"), QStringLiteral("tok")},
                                                       {QStringLiteral("nickname"), QStringLiteral("主播")},
                                                       {QStringLiteral("image"), QStringLiteral("http://img/me")},
                                                       {QStringLiteral("channel_name"), QStringLiteral("chan")}})
                                 .toJson());
}

// The console window against the fake lottery service, with the test as the
// main program on a block of its own.
struct Console
{
    explicit Console(const char *tag, const QString &record = userRecord(), int hostQueue = 64)
        : block(LYTest::LYFakeHostBlock::uniqueName(tag))
    {
        service.listen();
        // The service's own staff answers name one free member, so they
        // never raise the no-staff box under a test's feet.
        service.setStaffList({QStringLiteral("{\"id\": \"staff-0\", \"nickname\": \"s\", \"status\": \"0\"}")});
        appData.writeServices({{LotteryServices::consoleKey(), service.base()}});
        LiveAnchorWelfareOptions o;
        o.events = &events;
        o.hostBlock.name = LYTest::LYFakeHostBlock::uniqueName(tag);
        o.hostBlock.queueLimit = hostQueue;
        o.hostBlock.retryMs = 2;
        o.secrets = &secrets;
        o.openUrl = [this](const QUrl &u) { opened.append(u); };
        window = std::make_unique<LiveAnchorWelfare>(record, nullptr, nullptr, o);
    }
    // The lottery page and the session, as after a launch with a user record.
    bool open()
    {
        window->enterLotteryPage();
        return LYTest::waitFor([&] { return !service.framesOf(QStringLiteral("LiveReportOnline")).isEmpty(); });
    }
    // The frames of act that reached the service, once count of them did.
    QStringList waitFrames(const QString &act, int count)
    {
        LYTest::waitFor([&] { return service.framesOf(act).size() >= count; });
        return service.framesOf(act);
    }
    // Inner frames of the console's relays, in order, with their receivers.
    QList<QPair<QString, QString>> relays() const
    {
        QList<QPair<QString, QString>> out;
        for (const QString &f : service.framesOf(QStringLiteral("liveRepeater")))
            out.append({LotteryWsProtocol::field(f, QStringLiteral("recv_id")), LotteryWsProtocol::innerFrameOf(f)});
        return out;
    }
    QList<QJsonObject> hostMessages()
    {
        for (const QByteArray &o : LYTest::LYFakeHostBlock::splitObjects(block.takeContent()))
            host.append(QJsonDocument::fromJson(o).object());
        return host;
    }

    LYTest::LYTempAppData appData;
    LYTest::LYFakeLotteryService service;
    ILiveEvent events{LYTest::fastWorker()};
    LYTest::LYFakeHostBlock block;
    LYTest::LYFakeSecretStore secrets;
    QList<QUrl> opened;
    QList<QJsonObject> host;
    std::unique_ptr<LiveAnchorWelfare> window;
};

} // namespace AnchorTest
