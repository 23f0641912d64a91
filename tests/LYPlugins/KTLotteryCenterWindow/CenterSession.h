/*
 * Drives a draw window through a fake lottery service: rows send frames in the service's name,
 * feed in scanner codes, and read back what the window sent. Session starts the service, builds a
 * Centre that knows its address, and owns both. The window answers asynchronously, so helpers that
 * expect a change wait for it and return false when it does not come. A row should see online
 * succeed before it sends, since frames need an open connection.
 */
#pragma once

// The draw window connected to the fake lottery service, and what its rows
// send and read. Include from the draw centre's session rows only.

#include "CenterFiles.h"
#include "LYCallWatch.h"
#include "CenterFixture.h"
#include "Form.h"
#include "KTCenterTranslation.h"
#include "LotteryCenterUi.h"
#include "LotteryWsProtocol.h"
#include "LYFakeAnchorRoom.h"
#include "LYFakeHttpServer.h"
#include "LYFakeLotteryService.h"
#include "LYFakeLotteryProxy.h"
#include <QKeyEvent>
#include "LYSessionLogCapture.h"
#include "LYTestPicture.h"
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace CenterTest {

using LYTest::waitFor;

inline QString tableText(const char *key)
{
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}

inline QString invitation(const QString &id, const QString &room, const QString &nickname = QStringLiteral("主播A"),
                          const QString &image = QString())
{
    // The room travels as text, so a row can also send "-3", "abc" or nothing at all.
    const QJsonObject data{{QStringLiteral("id"), id},
                           {QStringLiteral("roomid"), room},
                           {QStringLiteral("nickname"), nickname},
                           {QStringLiteral("image"), image}};
    return LotteryWsProtocol::frame(QStringLiteral("applyInteract"), QString::fromUtf8(QJsonDocument(data).toJson()));
}

// A purchase for opener: tickets "<tag>-1" … "<tag>-count".
inline QString purchase(const QString &tag, int count, const QString &opener = QStringLiteral("staff-1"))
{
    // For example, purchase("t", 2) lists the orders "t-1" and "t-2" with the lottery numbers "L1"
    // and "L2", and a count of "2". Order numbers differ between tags, lottery numbers repeat.
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{QStringLiteral("order_no"), QStringLiteral("%1-%2").arg(tag).arg(i)},
                                {QStringLiteral("lottery_no"), QStringLiteral("L%1").arg(i)}});
    const QJsonObject data{{QStringLiteral("order_list"), list},
                           {QStringLiteral("lottery_money"), QStringLiteral("1000")},
                           {QStringLiteral("lottery_count"), QString::number(count)},
                           {QStringLiteral("purchaser_nick_name"), QStringLiteral("buyer ") + tag},
                           {QStringLiteral("purchaser_avatar"), QStringLiteral("http://img/") + tag},
                           {QStringLiteral("channel_purchaser_id"), QStringLiteral("p-") + tag},
                           {QStringLiteral("opener_id"), opener},
                           {QStringLiteral("index"), QStringLiteral("1")},
                           {QStringLiteral("maxIndex"), QString::number(count)}};
    return LotteryWsProtocol::frame(QStringLiteral("lotteryOrders"), QString::fromUtf8(QJsonDocument(data).toJson()));
}

// A scanner burst: the characters, then Return.
inline void scan(LotteryCenterVelmar *window, const QString &code)
{
    for (const QChar ch : code) {
        // Key code 0: the character is carried by the event's text alone. The events go straight
        // to keyInput, past the application's own hand-over.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        window->keyInput(&key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    window->keyInput(&enter);
}

inline QStringList hostMethods(LYTest::LYFakeHostBlock &block)
{
    QStringList out;
    // The block's content is cut into single JSON objects first. An object without "method" still
    // adds an empty entry, so the list keeps one entry per object.
    for (const QByteArray &o : LYTest::LYFakeHostBlock::splitObjects(block.takeContent()))
        out.append(QJsonDocument::fromJson(o).object().value(QStringLiteral("method")).toString());
    return out;
}

inline QString cell(QTableWidget *table, int row, int column)
{
    // item() is null for a cell that was never filled or lies outside the table; both read as
    // empty text, the same as a cell with no text.
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// The window made active, as the clerk's scanner needs it.
inline bool activate(LotteryCenterVelmar *window)
{
    window->show();
    // Activation takes effect through window system events, so the result has to be waited for
    // rather than read at once.
    QApplication::setActiveWindow(window);
    return waitFor([&] { return window->isActiveWindow(); });
}

// The draw window connected to the fake lottery service.
struct Session
{
    // Declared before centre, so the window is destroyed while the service it talks to still
    // exists.
    LYTest::LYFakeLotteryService service;
    std::unique_ptr<Centre> centre;
    Session(ILiveFakeHub *hub, LYTest::LYFakeBusinessServer &business, const char *tag, int pingMs = 0,
            const std::function<void(LotteryCenterOptions &)> &adjust = nullptr)
    {
        // Has to listen before base() is read below, because that address goes into the services
        // file the window starts from.
        service.listen();
        centre = std::make_unique<Centre>(hub, business, tag, CenterTest::launchRecord(),
                                          QList<QPair<QString, QString>>{{LotteryServices::centreKey(), service.base()}},
                                          adjust, pingMs);
    }
    LotteryCenterVelmar *window() const { return centre->window.get(); }
    bool online()
    {
        // The service keeps the frames it has received, so this stays true after the first
        // "reportFree". To see a reconnect, compare the number of frames instead.
        return waitFor([&] { return !service.framesOf(QStringLiteral("reportFree")).isEmpty(); });
    }
    void send(const QString &frame) { service.server().sendText(frame); }
    QStringList frames(const QString &act) const { return service.framesOf(act); }
    // The inner frames of the window's relays with their receivers.
    QList<QPair<QString, QString>> relays() const
    {
        // Each relay wraps a frame for someone else. A join, for instance, gives the pair
        // "staff-1" and "joinRoomSuccess": the receiver from the outer frame, the act from the
        // inner one.
        QList<QPair<QString, QString>> out;
        for (const QString &f : service.framesOf(QStringLiteral("liveRepeater")))
            out.append({LotteryWsProtocol::field(f, QStringLiteral("recv_id")),
                        LotteryWsProtocol::actOf(LotteryWsProtocol::innerFrameOf(f))});
        return out;
    }
    // One field of every relayed ticket result, in order.
    QStringList results(const QString &key) const
    {
        QStringList out;
        for (const QString &f : service.framesOf(QStringLiteral("liveRepeater"))) {
            const QString inner = LotteryWsProtocol::innerFrameOf(f);
            // Other relays, such as "joinRoomSuccess", are skipped, so an index into the list
            // counts ticket results and not relays.
            if (LotteryWsProtocol::actOf(inner) == QLatin1String("lotteryResult"))
                out.append(LotteryWsProtocol::field(inner, key));
        }
        return out;
    }
    // A purchase of one ticket for tag, its number code accepted: the
    // window waits for the security code and is active for the scanner.
    bool atSecurityCode(const QString &tag, const QString &code)
    {
        LotteryCenterVelmar *w = window();
        send(purchase(tag, 1));
        // The number code may only be scanned once the purchase has brought the window to state 1;
        // accepting it leads to state 2. The first step that does not happen in time makes the
        // whole call false.
        if (!waitFor([&] { return w->state() == 1; }) || !activate(w))
            return false;
        scan(w, code);
        // Activated once more, so that the caller can scan the security code straight away.
        return waitFor([&] { return w->state() == 2; }) && activate(w);
    }
    bool join(std::uint32_t room, const QString &inviter = QStringLiteral("staff-1"))
    {
        // The inviter becomes the receiver of the window's relays; by default it is the clerk's
        // own id. Wait for the room service login first, as the rows do. In a window already in a
        // room the wait ends at once, so the result does not prove a new join.
        send(invitation(inviter, QString::number(room)));
        return waitFor([&] { return window()->inRoom(); });
    }
};

} // namespace CenterTest
