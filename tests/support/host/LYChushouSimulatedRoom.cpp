// A Chushou room: the chat host the plug-in polls, and the web and API hosts
// (room pages, anchor page, figures).
#include "LYFakeChushouChat.h"
#include "LYFakeChushouWeb.h"
#include "LYSimulatedRoom.h"

namespace {

class LYChushouSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYChushou"); }

    bool listen() override
    {
        if (!m_chat.listen() || !m_web.listen())
            return false;
        // What the room said before the plug-in came: never shown.
        m_chat.push(LYTest::LYFakeChushouChat::chatItem(QStringLiteral("早到的"), QStringLiteral("沙发")));
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override
    {
        return {{QStringLiteral("chushou.web"), m_web.webOrigin()},
                {QStringLiteral("chushou.chat"), m_chat.origin()},
                {QStringLiteral("chushou.api"), m_web.apiOrigin()}};
    }

    QString danmuRoom() const override { return m_web.roomAddress(); }
    QString roomInfoRoom() const override { return m_web.roomAddress(); }
    // The first poll has positioned the cursor: what comes now is shown.
    bool chatJoined() const override { return m_chat.pollCount() > 0; }

    void audienceStep(int step) override
    {
        using C = LYTest::LYFakeChushouChat;
        static const char *const names[] = {"触手粉", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        const QString name = QString::fromUtf8(names[step % 4]);
        const QString avatar = QStringLiteral("https://img.example/u/%1.jpg").arg(step % 4);
        switch (step % 6) {
        case 2:
            m_chat.push(C::giftItem(name, step % 12 == 2 ? QStringLiteral("火箭") : QStringLiteral("鲜花"),
                                    step % 12 == 2 ? 59 : 1, step % 12 == 2 ? 100000 : 100,
                                    QStringLiteral("https://img.example/g/%1.png").arg(step % 12 == 2 ? 59 : 1),
                                    avatar));
            break;
        case 5:
            m_chat.push(C::specialItem(name, QStringLiteral("点亮了主播"), avatar));
            break;
        default:
            // Now and then an item that makes no record, beside a chat line.
            if (step % 4 == 3)
                m_chat.push(C::item(2, name, QStringLiteral("进入了直播间")));
            m_chat.push(C::chatItem(name, QString::fromUtf8(lines[step % 4]), avatar));
        }
    }

private:
    LYTest::LYFakeChushouChat m_chat;
    LYTest::LYFakeChushouWeb m_web;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("chushou", LYChushouSimulatedRoom)
