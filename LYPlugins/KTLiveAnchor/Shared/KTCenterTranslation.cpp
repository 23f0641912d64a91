/*
 * Fills the draw centre's table of Chinese texts and hands out one shared copy of it. The
 * constructor inserts every pair through the base class, which also does the lookups. Because an
 * unknown key comes back unchanged, a mistyped key shows up on screen as the key itself and raises
 * no error.
 */
#include "KTCenterTranslation.h"

namespace KTCenter {

LYTranslation::LYTranslation()
{
    // The base class decodes these literals as UTF-8, so this source file has to stay in that
    // encoding.
    insert("LTips", "提示");
    insert("Running", "检测到软件已正在运行，请关闭软件后重试~");
    insert("LOffLine", "被踢下线");
    insert("LOffLineMsg", "你的账号在其他地方登陆,点击确认后关闭!");
    insert("LAnchorQuitRoom", "主播退出房间.");
    insert("LAnchorQuitedRoom", "主播已经退出房间.");
    insert("LCForcedExitRoom", "强制退出视频连接");
    insert("LCPLN", "Deveruv");
    insert("LCCloseCamerError", "关闭摄像头失败");
    insert("LCJoinerQuitRoomError", "观众退出房间失败");
    insert("LCLoginServerError", "登录服务器出错");
    insert("LCLoginError", "登录失败");
    insert("LCLogoutError", "登出失败");
    insert("LCJoinRoomError", "加入房间失败");
    insert("getMicListFailed", "打开麦克风失败，请检查是否接有音频输入设备?");
    insert("GetPlayerListFailed", "打开扬声器失败，请检查是否接有音频输出设备?");
    insert("LCnowLiveUser", "当前未连接主播");
    insert("wsDisconnect", "抱歉，ws服务器连接超时，已断开与主播连接，请关闭软件后重试。");
    insert("LProxyError", "访问代理失败，请检查验票代理设置.");
    // The %1 is left for the caller to fill: QString's arg(20) turns it into 中奖20元. A caller that
    // skips this step shows the bare %1.
    insert("LClottery", "中奖%1元");
    insert("LCunlottery", "未中奖");
    insert("LCGetResulting", "正在获取...");
    insert("LCLotteryResultError", "彩票订单信息有误，未能获取开彩结果");
    insert("LCTelInfo", "开彩结果获取失败! ");
    insert("LCQrCodeError", "彩票保安区二维码与彩票编号二维码不一致! ");
    insert("LCNO", "序号");
    insert("LCuserId", "用户ID");
    insert("LCuserName", "昵称");
    insert("LCdenomination", "面额");
    insert("LCcount", "张数");
    // Keys are case sensitive: "LClotteryNo" here and "LClotteryNOWrite" further down differ in
    // the case of the "o" as well as in their ending.
    insert("LClotteryNo", "彩票编号");
    insert("LClotteryResult", "开奖结果");
    insert("LCtransactionNO", "订单号");
    insert("joiningRoom", "正在连接主播...");
    insert("LCsysTime", "系统时间：");
    insert("LCyear", "年");
    insert("LCmonth", "月");
    insert("LCday", "日");
    // Takes two values, hours first and then minutes: arg(1).arg(30) gives 1小时30分钟.
    insert("LCAddTime", "%1小时%2分钟");
    // These three keys are whole English sentences and must match the looked-up text character for
    // character, including "unitl", "Josn" and the final full stop. Correcting the spelling here
    // alone would make the lookup miss and return the English text.
    insert("Not received reply unitl timeout.", "连接SDK服务器超时，请检查你的网络状态并重启软件。");
    insert("Network reply error.", "网络应答错误，请检查你的网络状态并重启软件。");
    insert("Josn parse error.", "数据解析错误，请检查你的网络状态并重启软件。");

    // Kept in the table though nothing looks them up.
    insert("LCsorry", "很遗憾");
    insert("LCWrired", "已录入");
    insert("LCwaitWrire", "待录入");
    insert("LCdone", "已完成");
    insert("LCtodo", "待完成");
    insert("LCstartLive", "开始连麦");
    insert("LClotteryAffirm", "开彩步骤确认");
    insert("LCstatus", "状态");
    insert("LClotteryNOWrite", "彩票编号录入");
    insert("LClotteryResultWrite", "开奖结果录入");
    insert("LCHDPicPush", "高清彩照上传");
    insert("LCdouyu", "斗鱼");
    insert("LotteryMoney", "中奖金额");
    insert("LotteryError", "错误码");
    insert("LCOpenCamerError", "打开摄像头失败");
    insert("LCSendInviteInteractError", "发送邀请出现错误");
    insert("LCCreaterQuitRoomError", "主播退出房间失败");
    insert("LCCreateRoomError", "创建房间失败");
    insert("LCSendRoomError", "上报房间失败");
    insert("LCChangeRoleError", "更改角色错误");
    insert("LCStartPushStreamError", "开始连麦失败");
    insert("LCStopPushStreamError", "关闭连麦失败");
    insert("waiting timeout, please check your network", "等待超时，请检查你的网络状态并重启软件");
    // Sample nicknames.
    insert("LCSampleNick1", "小明");
    insert("LCSampleNick2", "小红");
}

LYTranslation *LYTranslation::instance()
{
    // A function-local static is built once even if several threads make the first call together.
    // The caller gets a pointer to it and must not delete it.
    static LYTranslation table;
    return &table;
}

} // namespace KTCenter
