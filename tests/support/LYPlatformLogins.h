#pragma once

#include "BilibiliLogin.h"
#include "ChushouLogin.h"
#include "DouyuLogin.h"
#include "HuomaoLogin.h"
#include "HuyaLogin.h"
#include "InkeLogin.h"
#include "LongzhuLogin.h"
#include "PandaLogin.h"
#include "QuanminLogin.h"
#include "WyccLogin.h"
#include "ZhanqiLogin.h"

namespace LYTest {

// Names a platform's login dialog type for a generic callable.
template <class D>
struct LYLoginType
{
    using Dialog = D;
};

// The table of every platform's login dialog, for what holds for all of
// them: calls f(name, LYLoginType<Dialog>()) once per platform, in name
// order. A test that includes this links every platform's dialogs library.
template <class F>
void forEachPlatformLogin(F &&f)
{
    f("Bilibili", LYLoginType<BilibiliLogin>());
    f("Chushou", LYLoginType<ChushouLogin>());
    f("Douyu", LYLoginType<DouyuLogin>());
    f("Huomao", LYLoginType<HuomaoLogin>());
    f("Huya", LYLoginType<HuyaLogin>());
    f("Inke", LYLoginType<InkeLogin>());
    f("Longzhu", LYLoginType<LongzhuLogin>());
    f("Panda", LYLoginType<PandaLogin>());
    f("Quanmin", LYLoginType<QuanminLogin>());
    f("Wycc", LYLoginType<WyccLogin>());
    f("Zhanqi", LYLoginType<ZhanqiLogin>());
}

} // namespace LYTest
