// A Douyu room: the chat server, the open room API and the gift list.
#include "LYFakeDouyuServer.h"
#include "LYFakeDouyuWeb.h"
#include "LYFakeHttpServer.h"
#include "LYSimulatedRoom.h"

#include <QJsonObject>

namespace {

// The prices and names for the ids that audienceStep() sends. A gift added there needs an entry
// here.
const char kGiftList[] = R"({"code": 0, "data": {
    "191": {"name": "鱼丸", "id": "191", "price": 10, "iconUrl": "https://gift.example/191.png"},
    "192": {"name": "赞", "id": "192", "price": 100, "iconUrl": "https://gift.example/192.png"},
    "196": {"name": "火箭", "id": "196", "price": 50000, "iconUrl": "https://gift.example/196.png"}}})";

// Shared by the web host's answer and both room addresses, so that the plug-in asks for the same
// room that listen() set up.
const QString kRoomId = QStringLiteral("5201314");

// Call listen() first and go on only if it returns true: the addresses are built from servers that
// are already listening.
class LYDouyuSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYDouyu"); }

    bool listen() override
    {
        // Stops at the first server that fails, so those after it are not started.
        if (!m_chat.listen() || !m_web.listen() || !m_gifts.listen())
            return false;
        m_web.setRoom(kRoomId, QJsonObject{{QStringLiteral("room_id"), kRoomId},
                                           {QStringLiteral("room_name"), QStringLiteral("模拟直播间")},
                                           {QStringLiteral("owner_name"), QStringLiteral("模拟主播")},
                                           {QStringLiteral("room_status"), QStringLiteral("1")},
                                           {QStringLiteral("online"), 1234},
                                           {QStringLiteral("fans_num"), QStringLiteral("5678")}});
        m_gifts.setAnswer(QStringLiteral("/api/v1/platform_gift/info"),
                          LYTest::LYHttpAnswer::make(200, QByteArray(kGiftList), "application/json"));
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override
    {
        // The web and API names lead to one server, which therefore answers both kinds of request.
        return {{QStringLiteral("douyu.chat"), QStringLiteral("tcp://127.0.0.1:%1").arg(m_chat.port())},
                {QStringLiteral("douyu.web"), m_web.baseUrl()},
                {QStringLiteral("douyu.api"), m_web.baseUrl()},
                {QStringLiteral("giftlist.api"), m_gifts.urlText(QString())}};
    }

    // Chat is opened by page address, while the figures below are asked for by bare id.
    QString danmuRoom() const override { return m_web.baseUrl() + QLatin1Char('/') + kRoomId; }
    QString roomInfoRoom() const override { return kRoomId; }
    // A mere connection is not enough: the chat server must have recorded a joingroup request.
    bool chatJoined() const override { return !m_chat.requests(QStringLiteral("joingroup")).isEmpty(); }

    // The whole message follows from the step number and nothing is remembered between calls, so
    // the same step gives the same message.
    void audienceStep(int step) override
    {
        using S = LYTest::LYFakeDouyuServer;
        static const char *const names[] = {"小鱼干", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        // Uid and name turn together over four viewers: step 6 is 100002 with the third name.
        const QString uid = QString::number(100000 + step % 4);
        const QString name = QString::fromUtf8(names[step % 4]);
        switch (step % 6) {
        case 2:
            // Step 14 sends 196 with "3" and "3"; step 20 sends 192 with "3" and "4". The last
            // argument is one more than the number of full six-step rounds.
            m_chat.push(S::giftMessage(uid, name, step % 12 == 2 ? QStringLiteral("196") : QStringLiteral("192"),
                                       QString::number(1 + step % 3), QString::number(1 + step / 6)));
            break;
        case 5:
            // The last argument stays between 1 and 7: step 5 gives 6, step 11 gives 5.
            m_chat.push(S::entryMessage(uid, name, QString::number(1 + step % 7)));
            break;
        default:
            // Names and lines share an index, so each viewer repeats one line of their own.
            m_chat.push(S::chatMessage(uid, name, QString::fromUtf8(lines[step % 4])));
        }
    }

private:
    LYTest::LYFakeDouyuServer m_chat;
    LYTest::LYFakeDouyuWeb m_web;
    LYTest::LYFakeHttpServer m_gifts;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("douyu", LYDouyuSimulatedRoom)
