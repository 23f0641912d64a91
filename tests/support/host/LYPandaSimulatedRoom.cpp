// A Panda room: the web host (chat room, user, figures and room page in one
// server), the chat-info host naming the chat server, and the chat server.
#include "LYFakePandaServer.h"
#include "LYFakePandaWeb.h"
#include "LYSimulatedRoom.h"

namespace {

class LYPandaSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYPanda"); }

    // Starts the chat server, the web host and the chat-info host in turn and gives up at the
    // first that cannot listen, before anything is configured.
    bool listen() override
    {
        if (!m_chat.listen() || !m_web.listen() || !m_chatInfo.listen())
            return false;
        // Comes after the chat server is listening, when its port can be asked for and passed on.
        m_chatInfo.setChatServer(m_chat.port());
        m_web.setFigures(QStringLiteral("5678"), QStringLiteral("1234"), QStringLiteral("99000"));
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override
    {
        // One web fake stands for the web, mobile and site services, so the three share an origin.
        // The image entry is a fixed text that none of this room's fakes serves.
        return {{QStringLiteral("panda.web"), m_web.origin()},
                {QStringLiteral("panda.chatinfo"), m_chatInfo.origin()},
                {QStringLiteral("panda.mobile"), m_web.origin()},
                {QStringLiteral("panda.site"), m_web.origin()},
                {QStringLiteral("panda.image"), QStringLiteral("https://image.example")}};
    }

    QString danmuRoom() const override { return m_web.roomAddress(); }
    QString roomInfoRoom() const override { return m_web.roomAddress(); }
    // True from the first login frame the chat server has recorded; until then the main job makes
    // no audience step.
    bool chatJoined() const override { return !m_chat.frames(LYTest::LYFakePandaServer::loginKind()).isEmpty(); }

    // The step number alone decides who acts and how, so a run can be repeated exactly. It must
    // not be negative, because its remainders index the arrays; the main job counts up from 0.
    void audienceStep(int step) override
    {
        using S = LYTest::LYFakePandaServer;
        static const char *const names[] = {"竹子粉", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        const int rid = 300000 + step % 4;
        const QString name = QString::fromUtf8(names[step % 4]);
        switch (step % 6) {
        case 2:
            // Steps of this case leave 2 when divided by 3, so the amount is 100 * (1 + 2) = 300
            // each time.
            m_chat.push(S::bambooMessage(rid, name, QString::number(100 * (1 + step % 3))));
            break;
        case 5:
            // The two gifts alternate: step 5 sends 火箭 at 50000, step 11 sends 猫粮 at 100. The
            // count is 3 for both, since step % 3 is 2 here.
            m_chat.push(S::giftMessage(rid, name, step % 12 == 5 ? QStringLiteral("火箭") : QStringLiteral("猫粮"),
                                       step % 12 == 5 ? QStringLiteral("50000") : QStringLiteral("100"), 1 + step % 3));
            break;
        // Step 3, for example, pushes a chat from 300003, a heartbeat answer and a "+1" from
        // 300004 as one byte array, so whoever reads the stream has to find the frame boundaries
        // itself.
        default:
            // Now and then two messages in one write.
            m_chat.push(S::chatMessage(rid, name, QString::fromUtf8(lines[step % 4]), 1 + step % 20)
                        + (step % 4 == 3 ? S::heartbeatAnswer() + S::chatMessage(rid + 1, name, QStringLiteral("+1"))
                                         : QByteArray()));
        }
    }

private:
    LYTest::LYFakePandaServer m_chat;
    LYTest::LYFakePandaWeb m_web;
    LYTest::LYFakePandaWeb m_chatInfo;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("panda", LYPandaSimulatedRoom)
