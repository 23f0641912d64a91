// A Longzhu room: every platform host on loopback (room page, gift items,
// chat polls, room figures) and the gift list. The audience's messages wait
// on the chat-polling host until the plug-in polls them.
#include "LYFakeLongzhuWeb.h"
#include "LYSimulatedRoom.h"

namespace {

class LYLongzhuSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYLongzhu"); }

    bool listen() override { return m_web.listen(); }
    QList<QPair<QString, QString>> addresses() const override { return m_web.addresses(); }
    QString danmuRoom() const override { return m_web.roomAddress(LYTest::LYFakeLongzhuWeb::RoomIdJson); }
    QString roomInfoRoom() const override { return danmuRoom(); }
    bool chatJoined() const override { return !m_web.polls().isEmpty(); }

    void audienceStep(int step) override
    {
        using W = LYTest::LYFakeLongzhuWeb;
        static const char *const names[] = {"龙珠迷", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        const QJsonObject viewer = W::user(300000 + step % 4, QString::fromUtf8(names[step % 4]), step % 30);
        switch (step % 6) {
        case 2:
            m_web.pushChat(W::giftMessage(viewer, step % 12 == 2 ? QStringLiteral("12") : QStringLiteral("11"),
                                          1 + step % 3));
            break;
        case 5:
            m_web.pushChat(W::entryMessage(step % 12 == 5 ? QStringLiteral("vipjoin") : QStringLiteral("gradeuserjoin"),
                                           viewer));
            break;
        default:
            m_web.pushChat(W::chatMessage(viewer, QString::fromUtf8(lines[step % 4])));
        }
    }

private:
    // The fakes answer on threads of their own; polls() is safe from here.
    mutable LYTest::LYFakeLongzhuWeb m_web;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("longzhu", LYLongzhuSimulatedRoom)
