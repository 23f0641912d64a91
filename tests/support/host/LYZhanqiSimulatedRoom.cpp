// A Zhanqi room: the web host (room page, room description, viewer ticket),
// the chat server it names and the gift list.
#include "LYFakeHttpServer.h"
#include "LYFakeZhanqiServer.h"
#include "LYFakeZhanqiWeb.h"
#include "LYSimulatedRoom.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The ids and names here are the ones audienceStep sends, 7 for 花 and 8 for 火箭, so a change to one
// needs the same change in the other.
const char kGiftList[] = R"({"code": 0, "data": {
    "7": {"name": "花", "id": "7", "price": 15, "iconUrl": "https://gift.example/7.png"},
    "8": {"name": "火箭", "id": "8", "price": 50000, "iconUrl": "https://gift.example/8.png"}}})";

// Wraps an object as a 200 answer of compact JSON; the description and the viewer ticket both go
// through it.
LYTest::LYHttpAnswer jsonAnswer(const QJsonObject &object)
{
    return LYTest::LYHttpAnswer::make(200, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json");
}

class LYZhanqiSimulatedRoom : public LYSimulatedRoom
{
public:
    QString pluginName() const override { return QStringLiteral("LYZhanqi"); }

    bool listen() override
    {
        // All three fakes must be up before any answer is set, because the description below
        // carries the chat server's port.
        if (!m_chat.listen() || !m_web.listen() || !m_gifts.listen())
            return false;
        // The same id goes into the page, the description and the gift messages, so the plug-in
        // meets one consistent room throughout.
        const QString roomId = QString::fromLatin1(LYTest::LYFakeZhanqiWeb::kRoomId);
        // The page's script names the room and a viewer; the description
        // the figures, the owner and the chat server.
        m_web.setRoomPage(QString::fromLatin1(LYTest::LYFakeZhanqiWeb::kRoomPath),
                          LYTest::LYHttpAnswer::make(200,
                                                     "<html><script>var cfg = {\"oRoom\":{\"RoomId\":" + roomId.toUtf8()
                                                         + ",\"ComLayer\":\"1\"},\"oUser\":{\"uid\":\"2046\",\"x\":1}};"
                                                           "</script></html>",
                                                     "text/html; charset=utf-8"));
        // Here the id is a JSON string, while the page's script has it as a bare number. The chat
        // server is named under flashvars, in Servers, with the loopback host and the port in use;
        // that is why addresses() has no chat entry for this platform.
        const QJsonObject data{
            {QStringLiteral("id"), roomId},
            {QStringLiteral("nickname"), QStringLiteral("模拟主播")},
            {QStringLiteral("status"), QStringLiteral("4")},
            {QStringLiteral("follows"), 5678},
            {QStringLiteral("online"), 1234},
            {QStringLiteral("anchorAttr"), QJsonObject{{QStringLiteral("hots"), QJsonObject{{QStringLiteral("fight"), 90}}}}},
            {QStringLiteral("flashvars"),
             QJsonObject{{QStringLiteral("Servers"),
                          LYTest::LYFakeZhanqiServer::serversValue(QStringLiteral("127.0.0.1"), m_chat.port())}}}};
        // The description is filed under the room id and wrapped in the usual envelope, with code
        // 0 beside the data.
        m_web.setDescription(roomId, jsonAnswer({{QStringLiteral("code"), 0}, {QStringLiteral("data"), data}}));
        // The viewer ticket has no setter used here, so its answer is set by method and path on
        // the web fake's own server. The values are fixed, which keeps the login the same from run
        // to run.
        m_web.server().setAnswer(
            "GET", QStringLiteral("/api/public/room.viewer"),
            jsonAnswer({{QStringLiteral("code"), 0},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("gid"), 3},
                                                             {QStringLiteral("sid"), QStringLiteral("simulated-sid")},
                                                             {QStringLiteral("timestamp"), 1700000000}}}}));
        // The gift list comes from a server of its own, to which the giftlist.api entry points.
        m_gifts.setAnswer(QStringLiteral("/api/v1/platform_gift/info"),
                          LYTest::LYHttpAnswer::make(200, QByteArray(kGiftList), "application/json"));
        return true;
    }

    QList<QPair<QString, QString>> addresses() const override
    {
        // Two entries are enough: the web host leads the plug-in to the chat server, and the gift
        // list is separate. Both origins are asked of the fakes, so call this after listen().
        return {{QStringLiteral("zhanqi.web"), m_web.origin()}, {QStringLiteral("giftlist.api"), m_gifts.urlText(QString())}};
    }

    QString danmuRoom() const override
    {
        // A loopback address, unlike the public one the Quanmin room hands out; its path is the
        // one under which listen() set the room page.
        return m_web.origin() + QString::fromLatin1(LYTest::LYFakeZhanqiWeb::kRoomPath);
    }
    QString roomInfoRoom() const override { return danmuRoom(); }
    // The audience may start as soon as the chat server has recorded one loginreq request.
    bool chatJoined() const override { return !m_chat.requests(QStringLiteral("loginreq")).isEmpty(); }

    // The remainder of step by 6 picks the action and by 4 the speaker, so step must not be
    // negative. Uids run from 200000 to 200003, one for each name.
    void audienceStep(int step) override
    {
        using S = LYTest::LYFakeZhanqiServer;
        static const char *const names[] = {"旗迷", "夜猫子", "路人甲", "老观众"};
        static const char *const lines[] = {"主播晚上好", "666", "这波操作可以", "来了来了"};
        const int uid = 200000 + step % 4;
        const QString name = QString::fromUtf8(names[step % 4]);
        const QString roomId = QString::fromLatin1(LYTest::LYFakeZhanqiWeb::kRoomId);
        switch (step % 6) {
        case 2:
            // Step 2 sends 火箭 with id 8, step 8 sends 花 with id 7, and each comes three at a time
            // since step % 3 is 2 here. The id and the name are chosen by the same test and must
            // stay paired. The room id has to be a decimal number, as toInt gives 0 for other
            // text.
            m_chat.push(S::giftMessage(roomId.toInt(), uid, name, step % 12 == 2 ? 8 : 7,
                                       step % 12 == 2 ? QStringLiteral("火箭") : QStringLiteral("花"), 1 + step % 3));
            break;
        case 5:
            m_chat.push(S::carShow(name, QStringLiteral("驾到")));
            break;
        default:
            // The last argument stays within 1 to 20: step 19 gives 20 and step 21 starts over at
            // 2.
            m_chat.push(S::chatMessage(uid, name, QString::fromUtf8(lines[step % 4]), 1 + step % 20));
        }
    }

private:
    LYTest::LYFakeZhanqiServer m_chat;
    LYTest::LYFakeZhanqiWeb m_web;
    LYTest::LYFakeHttpServer m_gifts;
};

} // namespace

LY_REGISTER_SIMULATED_ROOM("zhanqi", LYZhanqiSimulatedRoom)
