#include "LYDanMuRecord.h"
#include "LYDanMuSetting.h"
#include "LYDanMuTTS.h"
#include "LYDanMuUI.h"
#include "LYDanMuUIGroup.h"
#include "LYTTSthread.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Reaches the protected label rule.
class Setting : public LYDanMuSetting
{
public:
    using LYDanMuSetting::checkBoxText;
    template <typename T> T *child(const char *name) { return findChild<T *>(QLatin1String(name)); }
};

const QString Douyu = QStringLiteral("https://www.douyu.com/9");

QString chat()
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("1"), QStringLiteral("douyu"));
    d.name = QStringLiteral("abc");
    d.message = QStringLiteral("hi");
    return LYDanMuRecord::write(LYDanMuRecord::barrage(), d);
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, w->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestLYDanMuSetting : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_appData.reset(new LYTest::LYTempAppData); }
    void cleanup() { m_appData.reset(); }

    void fillsMissingSettings()
    {
        Setting s;
        QCOMPARE(s.size(), QSize(520, 500));
        const char *const expected[][3] = {
            {"DanMu", "enableTTS", "false"},      {"DanMu", "enableBarrageTTS", "false"},
            {"DanMu", "sendGiftEffects", "false"}, {"DanMu", "danmuToTV", "true"},
            {"DanMu", "userInTips", "true"},      {"DanMu", "giftThanks", "true"},
            {"DanMu", "music", "false"},          {"LiveData", "LiveDataChecked", "true"},
        };
        for (const auto &e : expected)
            QCOMPARE(config().getConfigStr(e[0], e[1]), QLatin1String(e[2]));
        QCOMPARE(config().getConfigStr("DanMuSetting", "FilePath"), m_appData->path() + "/Deveruv/DanMuGiftMsg");
        QVERIFY(QDir(m_appData->path() + "/Deveruv/DanMuGiftMsg").exists());
        QVERIFY(QDir(m_appData->path() + "/Deveruv/PlatformGiftIcon").exists());
        QVERIFY(config().getConfigStr("DanMu", "TTSrole").isEmpty());
        QVERIFY(!s.wallGroup()->getDanMuUIVisiable(0));
        s.show();
        QCOMPARE(config().getConfigStr("DanMu", "TTSrole"), QStringLiteral("0"));
        QCOMPARE(config().getConfigStr("DanMu", "speakSpeed"), QStringLiteral("5"));
        QCOMPARE(config().getConfigStr("DanMu", "tonalidade"), QStringLiteral("5"));
        QCOMPARE(config().getConfigStr("DanMu", "volume"), QStringLiteral("9"));
        QCOMPARE(s.child<QLabel>("label_slider")->text(), QStringLiteral("80%"));
    }

    void roomLabels_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::newRow("douyu") << Douyu << 0 << "显示弹幕墙 : " + Douyu + " 【斗鱼】";
        QTest::newRow("second room") << Douyu << 1 << "显示弹幕墙2 : " + Douyu + " 【斗鱼】";
        QTest::newRow("netease") << "https://cc.163.com/1" << 0 << "显示弹幕墙 : https://cc.163.com/1 【网易CC】";
        QTest::newRow("panda inside") << "xx/panda" << 0 << "显示弹幕墙 : xx/panda 【熊猫】";
        QTest::newRow("huomao unsupported") << "https://huomao.com/1" << 0
                                            << "https://huomao.com/1很遗憾，该平台弹幕暂不支持";
        QTest::newRow("long unsupported") << "https://example.org/abcdefghijk" << 0
                                          << "https://example.org/abcdefghijk\n很遗憾，该平台弹幕暂不支持";
    }
    void roomLabels()
    {
        QFETCH(QString, url);
        QFETCH(int, index);
        QFETCH(QString, label);
        Setting s;
        QCOMPARE(s.checkBoxText(url, index), label);
    }

    void showingServesTheFirstSupportedRoom_data()
    {
        QTest::addColumn<QString>("rooms");
        QTest::addColumn<bool>("shown");
        QTest::newRow("douyu and a second room") << Douyu + "|https://www.huya.com/2" << true;
        QTest::newRow("unsupported") << QStringLiteral("https://www.huomao.com/1") << false;
        QTest::newRow("none") << QString() << false;
    }
    void showingServesTheFirstSupportedRoom()
    {
        QFETCH(QString, rooms);
        QFETCH(bool, shown);
        config().setConfigStr("Live", "LiveRoomUrl", rooms);
        Setting s;
        s.show();
        QCOMPARE(s.wallGroup()->getDanMuUIVisiable(0), shown);
        QCOMPARE(s.child<QCheckBox>("checkBox_url_1")->isChecked(), shown);
        if (!rooms.isEmpty())
            QCOMPARE(s.child<QCheckBox>("checkBox_url_1")->isEnabled(), shown);
    }

    void recordsReachOnlyTheirRoom()
    {
        config().setConfigStr("Live", "LiveRoomUrl", Douyu + "|https://www.huya.com/2");
        Setting s;
        s.startLiving();
        LYDanMuUI *wall = s.wallGroup()->wall(0);
        QVERIFY(!wall->isVisible());
        s.RecvDanMuMsg(Douyu, chat(), 4); // hidden walls render too
        s.RecvDanMuMsg(Douyu + "/", chat(), 4);
        s.RecvDanMuMsg(QStringLiteral("https://www.huya.com/2"), chat(), 4);
        QCOMPARE(wall->lineCount(), 1);
    }

    void liveStartAndStopSignals()
    {
        config().setConfigStr("DanMu", "danmuToTV", "false");
        config().setConfigStr("DanMu", "music", "true");
        Setting s;
        s.child<QCheckBox>("checkBox_danmuToTV")->setChecked(true);
        s.child<QLineEdit>("lineEdit_musicID")->setText(QStringLiteral("779629"));
        QSignalSpy tv(&s, &LYDanMuSetting::danmuToTVChecked);
        QSignalSpy in(&s, &LYDanMuSetting::userInChecked);
        QSignalSpy thanks(&s, &LYDanMuSetting::giftThanksChecked);
        QSignalSpy music(&s, &LYDanMuSetting::musicChecked);
        s.startLiving();
        QCOMPARE(tv.takeFirst().at(0).toBool(), false);
        QVERIFY(s.child<QCheckBox>("checkBox_danmuToTV")->isChecked());
        QCOMPARE(in.takeFirst().at(0).toBool(), true);
        QCOMPARE(thanks.takeFirst().at(0).toBool(), true);
        QCOMPARE(music.count(), 1);
        QCOMPARE(music.at(0).at(0).toBool(), true);
        QCOMPARE(music.at(0).at(1).toString(), QStringLiteral("779629"));
        s.stopLiving();
        QCOMPARE(tv.count() + in.count() + thanks.count(), 3);
        QCOMPARE(tv.at(0).at(0).toBool(), false);
        QCOMPARE(music.count(), 1);
    }

    void switchesAreStoredAndSignalled()
    {
        Setting s;
        QSignalSpy tv(&s, &LYDanMuSetting::danmuToTVChecked);
        QSignalSpy add(&s, &LYDanMuSetting::danmuFontAdd);
        QSignalSpy mul(&s, &LYDanMuSetting::danmuFontMul);
        QSignalSpy reconnect(&s, &LYDanMuSetting::reConnectDanmu);
        s.child<QCheckBox>("checkBox_danmuToTV")->setChecked(true);
        s.child<QCheckBox>("checkBox_danmuToTV")->click();
        QCOMPARE(config().getConfigStr("DanMu", "danmuToTV"), QStringLiteral("false"));
        QCOMPARE(tv.takeFirst().at(0).toBool(), false);
        s.child<QPushButton>("pushButton_fontAdd")->click();
        s.child<QPushButton>("pushButton_fontMul")->click();
        QCOMPARE(add.count(), 1);
        QCOMPARE(mul.count(), 1);
        s.child<QPushButton>("pushButton_retry")->click();
        s.wallGroup()->wall(0)->findChild<QPushButton *>(QStringLiteral("pushButton_wallReconnect"))->click();
        QCOMPARE(reconnect.count(), 2);
        QCOMPARE(reconnect.at(0).at(0).toString(), QString());
        QCOMPARE(reconnect.at(1).at(0).toString(), QString());
        s.child<QRadioButton>("radioButton_barrageMen")->click();
        QVERIFY(s.child<QRadioButton>("radioButton_man")->isChecked());
        QCOMPARE(config().getConfigStr("DanMu", "TTSrole"), QStringLiteral("1"));
        s.child<QCheckBox>("checkBox_SendGiftEffects")->click();
        QCOMPARE(config().getConfigStr("DanMu", "sendGiftEffects"), QStringLiteral("true"));
        QVERIFY(s.wallGroup()->wall(0)->isStartUFO());
        s.child<QLineEdit>("lineEdit_SimpleOutPath")->setText(QStringLiteral("/tmp/x"));
        s.child<QPushButton>("pushButton")->click();
        QCOMPARE(config().getConfigStr("DanMuSetting", "FilePath"), QStringLiteral("/tmp/x"));
    }

    void speechFollowsTheVisibleWalls()
    {
        config().setConfigStr("DanMu", "enableTTS", "true");
        config().setConfigStr("Live", "LiveRoomUrl", Douyu);
        Setting s;
        s.TTSActive(true); // every wall hidden: speech stops
        QVERIFY(s.speech()->worker()->isStopped());
        s.show();
        QVERIFY(s.wallGroup()->getDanMuUIVisiable(0));
        s.TTSActive(true);
        QVERIFY(!s.speech()->worker()->isStopped());
        QVERIFY(s.wallGroup()->wall(0)->isStartBroadcastGift());
        QVERIFY(!s.wallGroup()->wall(0)->isStartBroadcastBarrage());
        // The last wall closes while a speech switch is on.
        s.wallGroup()->wall(0)->findChild<QPushButton *>(QStringLiteral("pushButton_wallClose"))->click();
        QVERIFY(!s.child<QCheckBox>("checkBox_url_1")->isChecked());
        QVERIFY(s.speech()->worker()->isStopped());
    }

    void liveErrorDocksAndClears()
    {
        config().setConfigStr("Live", "LiveRoomUrl", Douyu);
        Setting s;
        s.move(600, 300);
        s.currentLiveError(0);
        QCOMPARE(s.wallGroup()->getDanMuUIPoint(0), QPoint(600 - 282, 300));
        QVERIFY(!s.wallGroup()->getDanMuUIVisiable(0)); // the dialog is hidden
        s.show();
        s.RecvDanMuMsg(Douyu, chat(), 4);
        s.currentLiveError(0); // same room, wall visible: lines stay
        QCOMPARE(s.wallGroup()->wall(0)->lineCount(), 1);
        config().setConfigStr("Live", "LiveRoomUrl", QStringLiteral("https://www.douyu.com/10"));
        s.currentLiveError(0);
        QCOMPARE(s.wallGroup()->wall(0)->lineCount(), 0);
        s.currentLiveError(3);
        QVERIFY(!s.wallGroup()->getDanMuUIVisiable(0));
    }

    void dragPullsADockedWall_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("follows");
        QTest::newRow("docked") << 282 << true;
        QTest::newRow("far") << 400 << false;
    }
    void dragPullsADockedWall()
    {
        QFETCH(int, gap);
        QFETCH(bool, follows);
        config().setConfigStr("Live", "LiveRoomUrl", Douyu);
        Setting s;
        s.show();
        s.move(700, 300);
        s.wallGroup()->moveDanMuUI(0, 700 - gap, 300);
        const QPoint grab(800, 310);
        sendMouse(&s, QEvent::MouseButtonPress, grab, Qt::LeftButton);
        sendMouse(&s, QEvent::MouseMove, grab + QPoint(40, 0), Qt::LeftButton);
        sendMouse(&s, QEvent::MouseButtonRelease, grab + QPoint(40, 0), Qt::NoButton);
        QCOMPARE(s.pos(), QPoint(740, 300));
        QCOMPARE(s.wallGroup()->getDanMuUIPoint(0), follows ? QPoint(740 - 282, 300) : QPoint(700 - gap, 300));
    }

private:
    Rara::LYConfig config() const { return Rara::LYConfig(m_appData->file("Deveruv/config.ini")); }
    QScopedPointer<LYTest::LYTempAppData> m_appData;
};

LY_TEST_MAIN(TestLYDanMuSetting)
#include "tst_LYDanMuSetting.moc"
