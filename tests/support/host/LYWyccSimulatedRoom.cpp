// A CC room: the web host (identifier service, room page, gift list) and
// the chat's websocket.
#include "LYFakeWyccServer.h"
#include "LYFakeWyccWeb.h"
#include "LYSimulatedRoom.h"

namespace {

class LYWyccSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYWycc"); }

    // Nothing has to be set up after the two fakes listen; the web host is only started if the
    // chat is up.
    bool listen() override { return m_chat.listen() && m_web.listen(); }

    QList<QPair<QString, QString>> addresses() const override
    {
        // The login, web and gift list services are all the one web fake, so only the chat has an
        // address of its own.
        return {{QStringLiteral("wycc.chat"), m_chat.url()},
                {QStringLiteral("wycc.login"), m_web.origin()},
                {QStringLiteral("wycc.web"), m_web.origin()},
                {QStringLiteral("giftlist.api"), m_web.origin()}};
    }

    // The main job takes the last path segment as the room's id for the wall, here 361433.
    QString danmuRoom() const override { return m_web.url(QStringLiteral("/361433")); }
    QString roomInfoRoom() const override { return danmuRoom(); }
    bool chatJoined() const override
    {
        // Both must hold before the audience starts: a message of this kind has arrived and the
        // chat counts at least one keyed client.
        return !m_chat.messagesOf(512, 1).isEmpty() && m_chat.keyedClients() > 0;
    }

    void audienceStep(int step) override
    {
        static const char *const names[] = {"CC迷", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        const qint64 uid = 800000 + step % 4;
        const QString name = QString::fromUtf8(names[step % 4]);
        // Set on each step, before the push it is meant for, so that it is also switched off
        // again: step 4 turns it on and step 5 off.
        m_chat.setCompressed(step % 5 == 4);
        switch (step % 9) {
        case 3:
            // Step 3 sends gift 1001 and step 12 sends 1002. The count is 1 for both, as these
            // steps divide by 3.
            m_chat.pushGift({name, step % 18 == 3 ? 1001 : 1002, 1 + step % 3});
            break;
        case 5:
            m_chat.pushViewers(1000 + step);
            break;
        case 6:
            // Entries alternate too: step 6 is even and passes 6 twice, step 15 is odd and passes
            // 0 twice.
            m_chat.pushEntries({{name, step % 2 ? 0 : 6, 0, step % 2 ? 0 : 6}});
            break;
        case 8:
            // Two givers with different gifts in one push, unlike the single gift above.
            m_chat.pushGiftBatch({{name, 1002, 1}, {QStringLiteral("路人乙"), 1001, 1}});
            break;
        default:
            m_chat.pushChat(uid, name, QString::fromUtf8(lines[step % 4]));
        }
    }

private:
    LYTest::LYFakeWyccServer m_chat;
    LYTest::LYFakeWyccWeb m_web;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("cc", LYWyccSimulatedRoom)
