#pragma once

#include "LYFakeHttpServer.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

namespace LYTest {

// Loopback stand-in for the Huya web hosts, two servers:
//   web()     web root and user-information host: /user/getUserInfo, the
//             home page "/" whose "log in" goes by /login/foreign (another
//             site to the browser, setting its own "yyuid" and "username")
//             to /login/ok (the platform's cookies) and on to /login/done
//   centre()  user-centre host: its root page "/" (YY number, nickname) and
//             /index.php?m=ProfileSetting&do=ajaxQueryRtmpAddr,
//             ajaxGetGameInfoNew (stream info, categories and games),
//             ajaxGetOpenRtmpAddr and ajaxChangeLiveInfo
// Every request is recorded by its server. Until told otherwise it answers
// for a logged-in streamer whose stream is not open yet (the k* values); a
// route set on a server takes precedence; anything else gets 404.
class LYFakeHuyaWeb
{
public:
    static constexpr const char *kUid = "50001234";
    static constexpr const char *kYy = "1357924680";
    static constexpr const char *kNickname = "虎牙主播";
    static constexpr const char *kAvatar = "https://avatar.example/huya.png";
    static constexpr const char *kRtmp = "rtmp://127.0.0.1:1935/huyalive";
    static constexpr const char *kRtmpKey = "stream-key-4f7a";
    static constexpr const char *kGameId = "1663";
    static constexpr const char *kGameName = "星秀 & 娱乐";
    static constexpr const char *kLiveDesc = "今晚 唱歌&聊天";
    static constexpr const char *kLiveFlag = "1";
    static constexpr const char *kUsername = "anchor_77";
    static constexpr const char *kSession = "udb-session-8d1e";

    LYFakeHuyaWeb();

    bool listen() { return m_web.listen() && m_centre.listen(); }
    LYFakeHttpServer &web() { return m_web; }
    LYFakeHttpServer &centre() { return m_centre; }
    QString webOrigin() const { return m_web.urlText(QString()); }
    QString centreOrigin() const { return m_centre.urlText(QString()); }

    // The stream already open: the address query answers with it; otherwise
    // it answers empty and only the open-stream request gives it.
    void setStreamOpen(bool open);
    // The whole open-stream answer.
    void setOpenAnswer(const QByteArray &body);
    // The whole game information answer.
    void setGameInfoAnswer(const QByteArray &body);
    // The whole answer to the change request.
    void setChangeAnswer(const QByteArray &body);

    // The cookie text the login's platform cookies make, names in order.
    static QString cookieText();
    // "data" of the game information: "rtmpInfo" with the k* values, four
    // categories; "1" holds seven games (one of five characters), "8" the
    // current game kGameId ("星秀"), "3" none.
    static QJsonObject gameInfo();
    static QByteArray homePage();
    static QByteArray centrePage(const QString &yy, const QString &name);

    // The user-centre requests for one "do", in order.
    QList<LYHttpRequest> centreRequests(const QString &action) const;

private:
    LYHttpAnswer answerWeb(const LYHttpRequest &request);
    LYHttpAnswer answerCentre(const LYHttpRequest &request);

    mutable QMutex m_mutex;
    bool m_open = false;
    QByteArray m_openAnswer;
    QByteArray m_gameInfoAnswer;
    QByteArray m_changeAnswer;
    // Last, so that they go first: their threads answer from the state above
    // until they are joined.
    LYFakeHttpServer m_web;
    LYFakeHttpServer m_centre;
};

} // namespace LYTest
