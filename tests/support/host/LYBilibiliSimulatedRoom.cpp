// A Bilibili room: the live API host (room id, figures' live state), the live
// site host (the player answer naming the chat server, followers, viewers,
// weight) and the chat server. Gifts carry their own names and prices.
#include "LYFakeBilibiliServer.h"
#include "LYFakeBilibiliWeb.h"
#include "LYSimulatedRoom.h"

namespace {

// Joins a fake chat server and a fake web host into one room: the web host's answers lead the
// program to the chat server, and audienceStep() then pushes messages through that server.
class LYBilibiliSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYBilibili"); }

    bool listen() override
    {
        if (!m_chat.listen() || !m_web.listen())
            return false;
        // Only after listen() is the chat server's port known, so the web host learns it here,
        // before any client asks.
        m_web.setChatServer(QStringLiteral("127.0.0.1"), QString::number(m_chat.port()));
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override { return m_web.addresses(); }

    QString danmuRoom() const override
    {
        return m_web.liveRoot() + QString::fromLatin1(LYTest::LYFakeBilibiliWeb::kRoomNumber);
    }
    QString roomInfoRoom() const override { return danmuRoom(); }
    bool chatJoined() const override { return !m_chat.requests(QStringLiteral("join")).isEmpty(); }

    void audienceStep(int step) override
    {
        using S = LYTest::LYFakeBilibiliServer;
        static const char *const names[] = {"小电视", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        // Number and name both follow step % 4, so a viewer keeps one identity: steps 1, 5 and 9
        // are all 300001.
        const int uid = 300000 + step % 4;
        const QString name = QString::fromUtf8(names[step % 4]);
        // A cycle of eight steps, mostly chat lines. Gifts alternate over sixteen: step 2 sends
        // the dear one, step 10 the cheap one with a count of 1 + 10 % 5 = 1, step 18 the dear one
        // again.
        switch (step % 8) {
        case 2:
            m_chat.push(step % 16 == 2 ? S::message(S::gift(uid, name, QStringLiteral("小电视"), 25, 1, 1245000))
                                       : S::message(S::gift(uid, name, QStringLiteral("辣条"), 1, 1 + step % 5, 100)));
            break;
        case 4:
            // The flag goes out as the string "1" at step 4 and as the number 0 at step 12, so the
            // receiver meets both JSON types.
            m_chat.push(S::message(S::welcome(name, step % 16 == 4 ? QJsonValue(QStringLiteral("1")) : QJsonValue(0))));
            break;
        case 6:
            // Two messages in a single push, so the receiver has to split what arrives together.
            m_chat.push(S::message(S::welcomeGuard(name)) + S::heartbeatAnswer());
            break;
        case 7:
            // Steps 7 and 31 announce a block; 15 and 23 fall through to an ordinary chat line.
            if (step % 24 == 7) {
                m_chat.push(S::message(S::roomBlock(name)));
                break;
            }
            Q_FALLTHROUGH();
        default:
            m_chat.push(S::message(S::danmu(uid, name, QString::fromUtf8(lines[step % 4]), 1 + step % 40)));
        }
    }

private:
    LYTest::LYFakeBilibiliServer m_chat;
    LYTest::LYFakeBilibiliWeb m_web;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("bilibili", LYBilibiliSimulatedRoom)
