#pragma once

#include "LYFakeHttpServer.h"

#include <QList>
#include <QMutex>
#include <QString>

namespace LYTest {

// Loopback stand-in for the Huomao hosts, two servers:
//   web()  web host: the home page "/" (links with target="_blank", the
//          login form behind "#login", external-login buttons), whose
//          "log in" goes by /login/foreign (another site to the browser,
//          setting its own "tj_thisuid" and "user_frontloginstat") to
//          /login/ok (the platform's session cookies and
//          "user_frontloginstat") and /login/done ("tj_thisuid"); the
//          external-login return addresses /myOauth/...; the room-settings
//          page /myroom/roominfo (for the login cookie only: room address,
//          push key, title, categories, notice and introduction); the two
//          POSTs /myroom/ShumNoomName and /myroom/editRoomInfo; the room page
//          /<kRoomNumber> with its "channelOneInfo"
//   api()  channel API: /channels/getCidbyRoomNumber and /channels/channelInfo
// Every request is recorded by its server. A route set on a server takes
// precedence; anything else gets 404.
class LYFakeHuomaoWeb
{
public:
    static constexpr const char *kUid = "7712345";
    static constexpr const char *kSession = "sess+9Qw==";  // a Base64 value: must stay whole
    static constexpr const char *kLoginStat = "1";
    static constexpr const char *kPushKey = "push-key-5c1e";
    static constexpr const char *kRoomNumber = "886699";
    static constexpr const char *kCid = "31415";
    static constexpr const char *kNickname = "火猫主播";
    static constexpr const char *kAvatar = "https://img.example/huomao-big.png";
    static constexpr const char *kTitle = "今晚 \"开黑\" & 聊天"; // entities in the page
    static constexpr const char *kCategory = "23";                // the current gid
    static constexpr const char *kNotice = "八点开播 & 不见不散\n第二行 <b>";
    static constexpr const char *kContent = "简介：唱歌 + 游戏";
    static constexpr int kViews = 4321;
    static constexpr int kFollowers = 765;
    static constexpr int kExperience = 98765;

    LYFakeHuomaoWeb();

    bool listen() { return m_web.listen() && m_api.listen(); }
    LYFakeHttpServer &web() { return m_web; }
    LYFakeHttpServer &api() { return m_api; }
    QString webOrigin() const { return m_web.urlText(QString()); }
    QString apiOrigin() const { return m_api.urlText(QString()); }
    QString roomAddress() const { return m_web.urlText(QLatin1Char('/') + QLatin1String(kRoomNumber)); }

    // The cookie text the login's platform cookies make, names in order.
    static QString cookieText();
    // The categories of the settings page, in order: seven, the third the
    // current one, names of 2, 4, 7 (and other) characters.
    static QList<QPair<QString, QString>> categories(); // name, gid
    // The room-settings page for the given room address.
    static QByteArray settingsPage(const QString &roomAddress);
    static QByteArray homePage();
    static QByteArray roomPage();

    // The whole answer to the second POST (the first answers "ok").
    void setEditAnswer(const LYHttpAnswer &answer);

    // The requests on one path of the web host, in order.
    QList<LYHttpRequest> webRequests(const QString &path) const;

private:
    LYHttpAnswer answerWeb(const LYHttpRequest &request);
    LYHttpAnswer answerApi(const LYHttpRequest &request);

    mutable QMutex m_mutex;
    LYHttpAnswer m_editAnswer;
    // Last, so that they go first: their threads answer from the state above
    // until they are joined.
    LYFakeHttpServer m_web;
    LYFakeHttpServer m_api;
};

} // namespace LYTest
