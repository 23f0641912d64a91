// An Inke room: the web API host naming the socket.io server (room share and
// figures in one server), and that server.
#include "LYFakeInkeServer.h"
#include "LYFakeInkeWeb.h"
#include "LYSimulatedRoom.h"

namespace {

class LYInkeSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYInke"); }

    bool listen() override
    {
        if (!m_chat.listen() || !m_web.listen())
            return false;
        // Has to follow the successful listen() calls: the web host hands this address to the
        // plug-in, so the chat server must already be listening on it.
        m_web.setChatServer(m_chat.address());
        m_web.setFigures(1234, 1);
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override
    {
        // All four service names lead to the one web server; the chat server is left out because
        // the plug-in learns its address from the web host.
        return {{QStringLiteral("inke.web"), m_web.origin()},
                {QStringLiteral("inke.webapi"), m_web.origin()},
                {QStringLiteral("inke.openapi"), m_web.origin()},
                {QStringLiteral("inke.pay"), m_web.origin()}};
    }

    QString danmuRoom() const override { return m_web.roomAddress(); }
    QString roomInfoRoom() const override { return m_web.roomAddress(); }
    // One open socket counts as joined; no message from the plug-in is waited for.
    bool chatJoined() const override { return m_chat.openSockets() > 0; }

    void audienceStep(int step) override
    {
        using S = LYTest::LYFakeInkeServer;
        static const char *const names[] = {"小鹿", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这歌好听", "来了来了"};
        const QString name = QString::fromUtf8(names[step % 4]);
        // Goes with the name, so each of the four viewers keeps one id, from 800000 to 800003.
        const int userId = 800000 + step % 4;
        // The special cases are all odd, so every even step is a chat step. Chat lines therefore
        // come from the first and third viewers, and entries, follows and gifts from the other
        // two.
        switch (step % 6) {
        case 1:
            m_chat.send(S::messageFrame(S::entry(name + QStringLiteral("进入直播间")), userId));
            break;
        case 3:
            m_chat.send(S::messageFrame(S::line(name, QStringLiteral("关注了主播")), userId));
            break;
        case 5:
            // Step 5 sends 火箭 with 9 and 30000, step 11 sends 玫瑰 with 1 and 100. As step % 3 is 2
            // at each gift, the value from 1 + step % 3 is 3 every time.
            m_chat.send(S::messageFrame(S::gift(name, 1 + step % 30, step % 12 == 5 ? QStringLiteral("火箭") : QStringLiteral("玫瑰"),
                                                step % 12 == 5 ? 9 : 1, 1 + step % 3, step % 12 == 5 ? 30000 : 100),
                                        userId));
            break;
        // Steps 2, 6 and 10 send a pair, the viewer's line and then "+1"; steps 0, 4 and 8 send a
        // single line. Both go as an array, so the frame is built the same way.
        default:
            // Now and then two messages in one frame.
            m_chat.send(S::messageFrame(
                step % 4 == 2 ? QJsonArray{S::chat(name, 1 + step % 30, QString::fromUtf8(lines[step % 4])),
                                           S::chat(name, 1 + step % 30, QStringLiteral("+1"))}
                              : QJsonArray{S::chat(name, 1 + step % 30, QString::fromUtf8(lines[step % 4]))},
                userId));
        }
    }

private:
    LYTest::LYFakeInkeServer m_chat;
    LYTest::LYFakeInkeWeb m_web;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("inke", LYInkeSimulatedRoom)
