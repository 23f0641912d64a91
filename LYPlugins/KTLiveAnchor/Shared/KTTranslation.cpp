/*
 * Fills the table of Chinese texts the console shows, from room and login errors to gift and
 * network messages. The constructor inserts each key and text pair, and instance() hands out the
 * one shared table, so a lookup through it always finds the table filled. Callers look texts up by
 * key, as SxbServerHelper::tableText does for the console.
 */
#include "KTTranslation.h"

KTTranslation::KTTranslation()
{
    insert("LPLN", "Deveruv");
    insert("LOffLine", "被踢下线");
    insert("LOffLineMsg", "你的账号在其他地方登陆,点击确认后关闭!");
    insert("LSeviceLoginError", "登录服务器出错");
    insert("LSeviceLogoutError", "登出服务器出错");
    insert("LCreatRoomError", "创建房间出错");
    insert("LReportRoomErrot", "上报房间失败");
    insert("LCreatJoinRoomError", "主播创建房间失败");
    insert("LTips", "提示");
    insert("LRefuseYourRequest", "拒绝了你的连麦请求");
    insert("LAnchorQuitRoom", "主播退出房间.");
    insert("LAnchorQuitRoomFail", "主播退出房间失败");
    insert("LAnchorQuitedRoom", "主播已经退出房间.");
    insert("LQuitedRoom", "已被强制退出房间.");
    insert("LAudienceQuitRoomFail", "观众退出房间失败");
    insert("LInvite", "邀请");
    insert("LAnchorInviteUpMac", "主播邀请你上麦，是否接受?");
    insert("LCLoginError", "登录失败");
    insert("LCLogoutError", "登出失败");
    insert("LoginUser", "手机号/用户名");
    insert("LoginPassword", "密码");
    insert("LoginTel", "输入手机号");
    insert("LoginCode", "4位验证码");
    insert("LoginNewPwd", "新密码");
    insert("LoginNewPwd2", "重新输入新密码");
    // %1 stands for the buyer and %2 for the number of tickets; keep both marks when rewording,
    // since the values are put in their place.
    insert("LAnchorGiftMsg", "'%1' 购买了%2张 '彩票' ");
    insert("LAnchorGiftInfo", "已经有%1位粉丝购买了%2张彩\n票。快进入微信公众号购买！马上\n开奖，就等你了！");
    insert("getMicListFailed", "打开麦克风失败，请检查是否接有音频输入设备?");
    insert("GetPlayerListFailed", "打开扬声器失败，请检查是否接有音频输出设备?");
    insert("noStaffOnlineFree", "当前没有刮彩小哥在线空闲，请稍后再“立即开奖”试试~");
    insert("wsDisconnect", "抱歉，ws服务器连接超时，请关闭软件后重试。");
    insert("Running", "检测到软件已正在运行，请关闭软件后重试~");
    // This key and the next two must match kTimeoutKey, kNetworkKey and kParseKey in
    // SxbServerHelper.cpp letter for letter, spelling included.
    insert("Not received reply unitl timeout.", "连接SDK服务器超时，请检查你的网络状态并重启软件。");
    insert("Network reply error.", "网络应答错误，请检查你的网络状态并重启软件。");
    insert("Josn parse error.", "数据解析错误，请检查你的网络状态并重启软件。");
}

KTTranslation *KTTranslation::instance()
{
    static KTTranslation table;
    return &table;
}
