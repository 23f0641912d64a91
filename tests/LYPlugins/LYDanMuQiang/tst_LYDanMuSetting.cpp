/*
 * Drives the settings dialog through its named child widgets and public methods, and watches four
 * outlets: config.ini, the signals it emits, the state of wall 0 and the speech worker. Each test
 * gets a fresh data directory, and stored values are written before the dialog is built when they
 * are meant to shape its start. From there a test shows the dialog or starts living, acts, and
 * reads the outlets back. The larger table passes its actions and checks as functions, so one test
 * body serves many controls.
 */
#include "LYDanMuRecord.h"
#include "LYDanMuSetting.h"
#include "LYDanMuTTS.h"
#include "LYDanMuUI.h"
#include "LYDanMuUIGroup.h"
#include "LYTTSthread.h"
#include "LYTempAppData.h"
#include "LYTestMain.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>

#include <functional>

namespace {

// Reaches the protected label rule.
class Setting : public LYDanMuSetting
{
public:
    using LYDanMuSetting::checkBoxText;
    // Searches the whole widget tree by type and object name. It returns null when either does not
    // match, and the callers use the result unchecked, so renaming a widget in the dialog crashes
    // a test instead of failing it.
    template <typename T> T *child(const char *name) { return findChild<T *>(QLatin1String(name)); }
};

const QString Douyu = QStringLiteral("https://www.douyu.com/9");

// Builds the chat record with the library's own writer. The paragraph kind is not part of it:
// callers pass that separately, as the 4 in RecvDanMuMsg.
QString chat()
{
    LYDanMuData d = LYDanMuRecord::newData(QStringLiteral("1"), QStringLiteral("douyu"));
    d.name = QStringLiteral("abc");
    d.message = QStringLiteral("hi");
    return LYDanMuRecord::write(LYDanMuRecord::barrage(), d);
}

// Delivers the event synchronously. The local position is worked out from the widget's place at
// that moment, so in a drag that moves the widget each event must be sent after the previous one
// has taken effect.
void sendMouse(QWidget *w, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    // A move reports no button of its own, as Qt does; what is held down travels in the separate
    // buttons argument.
    QMouseEvent e(type, w->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// What the main program hears from the dialog, one text per signal.
class HeardSignals : public QObject
{
public:
    explicit HeardSignals(LYDanMuSetting *s)
    {
        // Makes a slot for a one-bool signal. The lambda keeps the bare name pointer, which is
        // fine for string literals because they live as long as the program.
        const auto on = [this](const char *name) {
            return [this, name](bool checked) { seen << QStringLiteral("%1(%2)").arg(QLatin1String(name), text(checked)); };
        };
        connect(s, &LYDanMuSetting::danmuToTVChecked, this, on("danmuToTVChecked"));
        connect(s, &LYDanMuSetting::userInChecked, this, on("userInChecked"));
        connect(s, &LYDanMuSetting::giftThanksChecked, this, on("giftThanksChecked"));
        connect(s, &LYDanMuSetting::musicChecked, this, [this](bool checked, QString playlist) {
            seen << QStringLiteral("musicChecked(%1,%2)").arg(text(checked), playlist);
        });
        connect(s, &LYDanMuSetting::danmuFontAdd, this, [this] { seen << QStringLiteral("danmuFontAdd()"); });
        connect(s, &LYDanMuSetting::danmuFontMul, this, [this] { seen << QStringLiteral("danmuFontMul()"); });
        connect(s, &LYDanMuSetting::reConnectDanmu, this,
                [this](QString url) { seen << QStringLiteral("reConnectDanmu(%1)").arg(url); });
    }
    // All signals go into one list in the order they arrive, so comparing it checks order and
    // repeats as well as content.
    QStringList seen;

private:
    static QString text(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
};

// Every key of config.ini with its value.
QMap<QString, QString> configValues(const QString &path)
{
    // A new QSettings for each call; allKeys() gives names as "group/key", the form in which the
    // tables below name their keys.
    QSettings ini(path, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString &key : ini.allKeys())
        values.insert(key, ini.value(key).toString());
    return values;
}

using SettingAction = std::function<void(Setting &)>;
using SettingCheck = std::function<bool(Setting &)>;

} // namespace

// The macro specializes a Qt template, so it has to stand outside the unnamed namespace. Without
// it the functions could not be stored in a test data column.
Q_DECLARE_METATYPE(SettingAction)
Q_DECLARE_METATYPE(SettingCheck)

class TestLYDanMuSetting : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so no row sees settings written by
    // another.
    void init() { m_appData.reset(new LYTest::LYTempAppData); }
    void cleanup() { m_appData.reset(); }

    // The defaults arrive in two steps: building the dialog writes the switches and the folders,
    // and showing it writes the voice values and the slider text.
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
        // Still empty after construction; the same key reads "0" once the dialog has been shown.
        QVERIFY(config().getConfigStr("DanMu", "TTSrole").isEmpty());
        QVERIFY(!s.wallGroup()->getDanMuUIVisiable(0));
        s.show();
        QCOMPARE(config().getConfigStr("DanMu", "TTSrole"), QStringLiteral("0"));
        QCOMPARE(config().getConfigStr("DanMu", "speakSpeed"), QStringLiteral("5"));
        QCOMPARE(config().getConfigStr("DanMu", "tonalidade"), QStringLiteral("5"));
        QCOMPARE(config().getConfigStr("DanMu", "volume"), QStringLiteral("9"));
        QCOMPARE(s.child<QLabel>("label_slider")->text(), QStringLiteral("80%"));
    }

    // Index 0 gives a label without a number and index 1 gives the number 2, so the label counts
    // from one. An address without chat support gets a notice in place of the label.
    void roomLabels_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::newRow("douyu") << Douyu << 0 << "显示弹幕墙 : " + Douyu + " 【斗鱼】";
        QTest::newRow("second room") << Douyu << 1 << "显示弹幕墙2 : " + Douyu + " 【斗鱼】";
        QTest::newRow("netease") << "https://cc.163.com/1" << 0 << "显示弹幕墙 : https://cc.163.com/1 【网易CC】";
        QTest::newRow("panda inside") << "xx/panda" << 0 << "显示弹幕墙 : xx/panda 【熊猫】";
        // This address has 20 characters and the notice follows it directly. The next one has 31
        // and a line break is put in between.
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

    // Rooms are stored in one string separated by "|". The first entry decides whether wall 0
    // shows and its box is checked.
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
        // Stored before the dialog is built, so the dialog already finds the rooms at its first
        // show.
        config().setConfigStr("Live", "LiveRoomUrl", rooms);
        Setting s;
        s.show();
        QCOMPARE(s.wallGroup()->getDanMuUIVisiable(0), shown);
        QCOMPARE(s.child<QCheckBox>("checkBox_url_1")->isChecked(), shown);
        // With no room stored the row checks only that the box is unchecked; whether it is enabled
        // is left open.
        if (!rooms.isEmpty())
            QCOMPARE(s.child<QCheckBox>("checkBox_url_1")->isEnabled(), shown);
    }

    void recordsReachOnlyTheirRoom()
    {
        config().setConfigStr("Live", "LiveRoomUrl", Douyu + "|https://www.huya.com/2");
        Setting s;
        // Gives wall 0 its room address without showing it, which the next check relies on.
        s.startLiving();
        LYDanMuUI *wall = s.wallGroup()->wall(0);
        QVERIFY(!wall->isVisible());
        s.RecvDanMuMsg(Douyu, chat(), 4); // hidden walls render too
        // One added slash makes a different address, so of the three records sent here wall 0
        // takes just the first and its count stays 1.
        s.RecvDanMuMsg(Douyu + "/", chat(), 4);
        s.RecvDanMuMsg(QStringLiteral("https://www.huya.com/2"), chat(), 4);
        QCOMPARE(wall->lineCount(), 1);
    }

    // startLiving announces the stored switches, not what the boxes show at the moment. stopLiving
    // sends each of the three plain switches once more and leaves the music signal alone.
    void liveStartAndStopSignals()
    {
        config().setConfigStr("DanMu", "danmuToTV", "false");
        config().setConfigStr("DanMu", "music", "true");
        Setting s;
        // setChecked changes the box but not the stored "false", which makes the two sources
        // differ. The signal below then carries false while the box stays checked.
        s.child<QCheckBox>("checkBox_danmuToTV")->setChecked(true);
        s.child<QLineEdit>("lineEdit_musicID")->setText(QStringLiteral("779629"));
        // The spies come after the preparation, so whatever that emits is not counted.
        QSignalSpy tv(&s, &LYDanMuSetting::danmuToTVChecked);
        QSignalSpy in(&s, &LYDanMuSetting::userInChecked);
        QSignalSpy thanks(&s, &LYDanMuSetting::giftThanksChecked);
        QSignalSpy music(&s, &LYDanMuSetting::musicChecked);
        s.startLiving();
        // takeFirst also empties the spy, so the counts after stopLiving cover the stop alone: one
        // signal from each of three spies makes 3.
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
        // Puts the box in a known state, so the click that follows surely turns it off. The click
        // is what stores the value and sends the signal.
        s.child<QCheckBox>("checkBox_danmuToTV")->setChecked(true);
        s.child<QCheckBox>("checkBox_danmuToTV")->click();
        QCOMPARE(config().getConfigStr("DanMu", "danmuToTV"), QStringLiteral("false"));
        QCOMPARE(tv.takeFirst().at(0).toBool(), false);
        s.child<QPushButton>("pushButton_fontAdd")->click();
        s.child<QPushButton>("pushButton_fontMul")->click();
        QCOMPARE(add.count(), 1);
        QCOMPARE(mul.count(), 1);
        // The dialog's retry button and the wall's own button end in the same signal, hence two
        // entries. No room is stored in this test, so both carry an empty address.
        s.child<QPushButton>("pushButton_retry")->click();
        s.wallGroup()->wall(0)->findChild<QPushButton *>(QStringLiteral("pushButton_wallReconnect"))->click();
        QCOMPARE(reconnect.count(), 2);
        QCOMPARE(reconnect.at(0).at(0).toString(), QString());
        QCOMPARE(reconnect.at(1).at(0).toString(), QString());
        // The chat voice buttons and the gift voice buttons share one stored role: choosing the
        // man in one pair checks the man in the other and stores "1".
        s.child<QRadioButton>("radioButton_barrageMen")->click();
        QVERIFY(s.child<QRadioButton>("radioButton_man")->isChecked());
        QCOMPARE(config().getConfigStr("DanMu", "TTSrole"), QStringLiteral("1"));
        s.child<QCheckBox>("checkBox_SendGiftEffects")->click();
        QCOMPARE(config().getConfigStr("DanMu", "sendGiftEffects"), QStringLiteral("true"));
        // The gift effect switch reaches the wall at once, without another show or a live start.
        QVERIFY(s.wallGroup()->wall(0)->isStartUFO());
        // Typing alone is not what the test relies on; the path is read back after the button has
        // been clicked.
        s.child<QLineEdit>("lineEdit_SimpleOutPath")->setText(QStringLiteral("/tmp/x"));
        s.child<QPushButton>("pushButton")->click();
        QCOMPARE(config().getConfigStr("DanMuSetting", "FilePath"), QStringLiteral("/tmp/x"));
    }

    // The controls not covered above, with the dialog shown on a Douyu room:
    // the one config.ini key each writes (nothing else changes), what the
    // main program hears, and what the walls and the speech queue do.
    void remainingControls_data()
    {
        QTest::addColumn<QStringList>("before"); // "group/key=value" stored before the dialog is built
        QTest::addColumn<SettingAction>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<SettingCheck>("effect");
        // Looks the control up as QAbstractButton, so the same helper serves check boxes, radio
        // buttons and push buttons. click() toggles as a user would, so the starting state decides
        // the result.
        const auto click = [](const char *name) {
            return SettingAction([name](Setting &s) { s.child<QAbstractButton>(name)->click(); });
        };
        // The rows capture these helpers by value. They run in the test body, after this function
        // has returned, so references to the locals would dangle.
        const auto wall = [](Setting &s) { return s.wallGroup()->wall(0); };
        const auto speaking = [](Setting &s) { return !s.speech()->worker()->isStopped(); };
        // Names the kind of text the worker passes over: with gift speech alone it is "barrage",
        // with chat speech alone "gift".
        const auto skip = [](Setting &s) { return s.speech()->worker()->skipKind(); };
        // isVisibleTo asks whether the widget would show if the dialog did, so the answer does not
        // depend on the dialog's own visibility.
        const auto shown = [](Setting &s, const char *name) { return s.child<QWidget>(name)->isVisibleTo(&s); };

        QTest::newRow("gift speech on") << QStringList() << click("checkBox_TTSSwitch") << "DanMu/enableTTS" << "true"
                                        << QStringList() << SettingCheck([=](Setting &s) {
                                               return speaking(s) && skip(s) == QLatin1String("barrage")
                                                      && wall(s)->isStartBroadcastGift()
                                                      && !wall(s)->isStartBroadcastBarrage()
                                                      && shown(s, "radioButton_women") && shown(s, "radioButton_man");
                                           });
        // The switch is stored as on beforehand, so one click turns it off. Chat speech is off
        // too, which leaves nothing to speak and stops the worker.
        QTest::newRow("gift speech off") << QStringList{QStringLiteral("DanMu/enableTTS=true")}
                                         << click("checkBox_TTSSwitch") << "DanMu/enableTTS" << "false" << QStringList()
                                         << SettingCheck([=](Setting &s) {
                                                return !speaking(s) && !wall(s)->isStartBroadcastGift()
                                                       && !shown(s, "radioButton_women") && !shown(s, "radioButton_man");
                                            });
        QTest::newRow("chat speech on") << QStringList() << click("checkBox_barrageTTS") << "DanMu/enableBarrageTTS"
                                        << "true" << QStringList() << SettingCheck([=](Setting &s) {
                                               return speaking(s) && skip(s) == QLatin1String("gift")
                                                      && wall(s)->isStartBroadcastBarrage()
                                                      && !wall(s)->isStartBroadcastGift()
                                                      && shown(s, "radioButton_barrageWomen")
                                                      && shown(s, "radioButton_barrageMen");
                                           });
        // Both kinds start on. Turning one off must not stop the worker; it only moves the skipped
        // kind to "barrage".
        QTest::newRow("chat speech off, gift speech stays")
            << QStringList{QStringLiteral("DanMu/enableTTS=true"), QStringLiteral("DanMu/enableBarrageTTS=true")}
            << click("checkBox_barrageTTS") << "DanMu/enableBarrageTTS" << "false" << QStringList()
            << SettingCheck([=](Setting &s) {
                   return speaking(s) && skip(s) == QLatin1String("barrage") && !wall(s)->isStartBroadcastBarrage()
                          && wall(s)->isStartBroadcastGift() && !shown(s, "radioButton_barrageWomen");
               });
        // The empty key means that config.ini must stay exactly as it was. The value 35 has to
        // appear both in the label and in the wall's background style.
        QTest::newRow("opacity") << QStringList()
                                 << SettingAction([](Setting &s) { s.child<QSlider>("horizontalSlider")->setValue(35); })
                                 << QString() << QString() << QStringList() << SettingCheck([=](Setting &s) {
                                        return s.child<QLabel>("label_slider")->text() == QLatin1String("35%")
                                               && wall(s)->findChild<QGroupBox *>(QStringLiteral("groupBox_bg"))
                                                      ->styleSheet()
                                                      .contains(QLatin1String("rgba(9, 34, 38, 35%)"));
                                    });
        // Changing window flags hides a widget in Qt, so the row also checks that the wall is
        // visible again afterwards.
        QTest::newRow("click-through on") << QStringList() << click("checkBox_Penetrate") << QString() << QString()
                                          << QStringList() << SettingCheck([=](Setting &s) {
                                                 return wall(s)->windowFlags().testFlag(Qt::WindowTransparentForInput)
                                                        && wall(s)->isVisible();
                                             });
        QTest::newRow("click-through off") << QStringList()
                                           << SettingAction([](Setting &s) {
                                                  s.child<QCheckBox>("checkBox_Penetrate")->click();
                                                  s.child<QCheckBox>("checkBox_Penetrate")->click();
                                              })
                                           << QString() << QString() << QStringList() << SettingCheck([=](Setting &s) {
                                                  return !wall(s)->windowFlags().testFlag(Qt::WindowTransparentForInput)
                                                         && wall(s)->isVisible();
                                              });
        QTest::newRow("entry welcome off") << QStringList() << click("checkBox_userIn") << "DanMu/userInTips" << "false"
                                           << QStringList{QStringLiteral("userInChecked(false)")}
                                           << SettingCheck([=](Setting &s) { return !wall(s)->isStartNoblesWelcome(); });
        // Nothing on the wall is checked here; the row rests on the stored key and the signal.
        QTest::newRow("gift thanks off") << QStringList() << click("checkBox_giftThanks") << "DanMu/giftThanks" << "false"
                                         << QStringList{QStringLiteral("giftThanksChecked(false)")}
                                         << SettingCheck([](Setting &) { return true; });
        QTest::newRow("song requests on") << QStringList()
                                          << SettingAction([](Setting &s) {
                                                 // The text goes in before the click because the
                                                 // signal carries the playlist as it stands when the
                                                 // box is switched.
                                                 s.child<QLineEdit>("lineEdit_musicID")->setText(QStringLiteral("779629"));
                                                 s.child<QCheckBox>("checkBox_music")->click();
                                             })
                                          << "DanMu/music" << "true"
                                          << QStringList{QStringLiteral("musicChecked(true,779629)")}
                                          << SettingCheck([](Setting &) { return true; });
        // Hiding everything also silences speech, but stores nothing and sends none of the
        // recorded signals.
        QTest::newRow("hide all") << QStringList() << SettingAction([](Setting &s) { s.hideAllUI(); }) << QString()
                                  << QString() << QStringList() << SettingCheck([=](Setting &s) {
                                         return !s.isVisible() && !wall(s)->isVisible() && !speaking(s);
                                     });
    }
    void remainingControls()
    {
        QFETCH(QStringList, before);
        QFETCH(SettingAction, action);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QStringList, heard);
        QFETCH(SettingCheck, effect);
        config().setConfigStr("Live", "LiveRoomUrl", Douyu);
        // Splits "DanMu/enableTTS=true" into group DanMu, key enableTTS and value true. Only the
        // part up to a second "=" would be kept, so a value in the table must not contain one.
        for (const QString &entry : before) {
            const QStringList keyValue = entry.split(QLatin1Char('='));
            const QStringList groupKey = keyValue.at(0).split(QLatin1Char('/'));
            config().setConfigStr(groupKey.at(0), groupKey.at(1), keyValue.at(1));
        }
        Setting s;
        s.show();
        // The effects read wall 0, so a wall that failed to show would make the rows below
        // misleading.
        QVERIFY(s.wallGroup()->getDanMuUIVisiable(0));
        // Listening starts after the show, and so does the snapshot below. Signals and defaults
        // that come from showing the dialog are thus not charged to the action.
        HeardSignals signalsHeard(&s);
        const QString ini = m_appData->file("Deveruv/config.ini");
        QMap<QString, QString> expected = configValues(ini);
        action(s);
        if (!key.isEmpty())
            expected.insert(key, stored);
        // Compares the whole file, not just one key: a control that writes an extra key fails here
        // even if its own value is right.
        QCOMPARE(configValues(ini), expected);
        QCOMPARE(signalsHeard.seen, heard);
        QVERIFY(effect(s));
    }

    // Speech needs both a switch that is on and a visible wall, so TTSActive(true) gives different
    // results before and after the show.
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
        // Closing the wall from its own button travels back to the dialog: the room's box is
        // unchecked and the worker stops.
        QVERIFY(!s.child<QCheckBox>("checkBox_url_1")->isChecked());
        QVERIFY(s.speech()->worker()->isStopped());
    }

    // Code 0 places the wall beside the dialog and takes over the stored room; code 3 hides the
    // wall. Lines are dropped only when the room has changed.
    void liveErrorDocksAndClears()
    {
        config().setConfigStr("Live", "LiveRoomUrl", Douyu);
        Setting s;
        s.move(600, 300);
        s.currentLiveError(0);
        // Docked means the wall's left edge lies 282 pixels left of the dialog's at the same
        // height: 600 - 282 = 318.
        QCOMPARE(s.wallGroup()->getDanMuUIPoint(0), QPoint(600 - 282, 300));
        QVERIFY(!s.wallGroup()->getDanMuUIVisiable(0)); // the dialog is hidden
        s.show();
        s.RecvDanMuMsg(Douyu, chat(), 4);
        s.currentLiveError(0); // same room, wall visible: lines stay
        QCOMPARE(s.wallGroup()->wall(0)->lineCount(), 1);
        // The room is read from the store again by the next call, which then finds another address
        // and empties the wall.
        config().setConfigStr("Live", "LiveRoomUrl", QStringLiteral("https://www.douyu.com/10"));
        s.currentLiveError(0);
        QCOMPARE(s.wallGroup()->wall(0)->lineCount(), 0);
        s.currentLiveError(3);
        QVERIFY(!s.wallGroup()->getDanMuUIVisiable(0));
    }

    // 282 is the distance at which currentLiveError docks a wall; 400 leaves it clearly apart from
    // the dialog.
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
        // The wall is placed after the dialog has moved, so the gap holds when the drag begins.
        s.wallGroup()->moveDanMuUI(0, 700 - gap, 300);
        // A point 100 to the right of and 10 below the dialog's corner. Moving it by 40 takes the
        // dialog from 700 to 740; a docked wall goes from 418 to 458, and the far one stays at
        // 300.
        const QPoint grab(800, 310);
        sendMouse(&s, QEvent::MouseButtonPress, grab, Qt::LeftButton);
        sendMouse(&s, QEvent::MouseMove, grab + QPoint(40, 0), Qt::LeftButton);
        // The release comes with no button held any more and at the last move's position, so it
        // adds no further shift.
        sendMouse(&s, QEvent::MouseButtonRelease, grab + QPoint(40, 0), Qt::NoButton);
        QCOMPARE(s.pos(), QPoint(740, 300));
        QCOMPARE(s.wallGroup()->getDanMuUIPoint(0), follows ? QPoint(740 - 282, 300) : QPoint(700 - gap, 300));
    }

private:
    // Opens the same file the dialog works on. m_appData is null outside init and cleanup, so this
    // can be called only from within a running test.
    Rara::LYConfig config() const { return Rara::LYConfig(m_appData->file("Deveruv/config.ini")); }
    QScopedPointer<LYTest::LYTempAppData> m_appData;
};

LY_TEST_MAIN(TestLYDanMuSetting)
#include "tst_LYDanMuSetting.moc"
