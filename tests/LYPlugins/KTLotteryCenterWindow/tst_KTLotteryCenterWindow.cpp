/*
 * Drives the draw centre's window against fakes and checks what the clerk would see, along with a
 * few helper functions that need no window. Tests that need the window build their own Centre from
 * the shared hub and business server, then change the fake host window, the clock or the proxy and
 * read the widgets back. The hub and the server outlive each Centre, so a test that changes the
 * hub's devices resets them. Results that arrive through the event loop are awaited with waitFor;
 * a fixed pause is used where the point is that nothing happens.
 */
#include "CenterFiles.h"
#include "CenterFixture.h"
#include "Form.h"
#include "HostPreview.h"
#include "KTCenterTranslation.h"
#include "LotteryCenterUi.h"
#include "LotteryConfig.h"
#include "LYConfig.h"
#include "VideoRender.h"
#include "LYTestMain.h"

#include <QCheckBox>
#include <QImageReader>
#include <QPushButton>
#include <QTableWidget>

using CenterTest::Centre;

namespace {

// Expected box texts come from the translation table by key, so a changed wording does not break
// the tests.
QString tableText(const char *key)
{
    return KTCenter::LYTranslation::instance()->getTranlation(QLatin1String(key));
}

} // namespace

using LYTest::LYFakeHostWindow;
using LYTest::waitFor;

class TestKTLotteryCenterWindow : public QObject
{
    Q_OBJECT

    ILiveFakeHub hub;
    LYTest::LYFakeBusinessServer business;

private slots:
    void initTestCase()
    {
        // Must succeed before the first Centre is built, since each one is given this server for
        // the clerk's login.
        QVERIFY(business.listen());
    }

    // The window starts idle and logs the clerk in with the launch's
    // account.
    void startsIdleAndLogsIn()
    {
        Centre c(&hub, business, "idle");
        LotteryCenterUi *ui = c.window->ui();
        QVERIFY(!ui->checkBox_audio->isEnabled());
        QVERIFY(!ui->checkBox_mic->isEnabled());
        // isHidden() reports a widget hidden in its own right; isVisible() would also be false for
        // any child of a window not yet shown.
        QVERIFY(ui->pushButton->isHidden());
        QVERIFY(ui->widget004->isHidden());
        QCOMPARE(ui->label_user_name->text(), QStringLiteral("clerk-staff-1"));
        QCOMPARE(ui->label_booth->text(), QStringLiteral("B-12"));
        QCOMPARE(ui->tableWidget_order->columnCount(), 5);
        // The login finishes through the event loop, so the request body is read only after the
        // state has changed.
        QVERIFY(waitFor([&] { return c.window->iliveModule()->loginState() == ILiveModule::LoggedIn; }));
        const QJsonObject login = business.lastBody(QStringLiteral("account"), QStringLiteral("login"));
        QCOMPARE(login.value(QStringLiteral("id")).toString(), QStringLiteral("clerk-staff-1"));
        QCOMPARE(login.value(QStringLiteral("pwd")).toString(), QStringLiteral("clerk-pw"));
        QCOMPARE(login.value(QStringLiteral("appid")).toString(), QStringLiteral("1400000001"));
        QCOMPARE(c.window->windowTitle(), QStringLiteral("Ravelle客服"));
        // The pictures are there at their sizes.
        QCOMPARE(QPixmap(QStringLiteral(":/res/douyu.png")).size(), QSize(127, 66));
        // A missing resource loads as a null pixmap of size 0 x 0, so the size comparison also
        // catches a picture left out of the resources.
        QCOMPARE(QPixmap(QStringLiteral(":/res/Default-avatar.png")).size(), QSize(34, 34));
        QVERIFY(!QPixmap(QStringLiteral(":/res/logoTitle.png")).isNull());
        QCOMPARE(ui->label_user_icon->pixmap(Qt::ReturnByValue).size(), QSize(34, 34));
    }

    // Without a proxy that answers "pong" nothing can be drawn: one box,
    // then the program ends with code 0. An answering proxy ends nothing.
    void proxyCheckAtStart_data()
    {
        QTest::addColumn<QByteArray>("pingBody");
        QTest::addColumn<bool>("withSetting");
        QTest::addColumn<bool>("ends");
        // The line break after "pong" is accepted, while the shortened "pon" is not. In the last
        // row the body is right but no proxy is set, so the program must still end.
        QTest::newRow("pong") << QByteArray("pong\r\n") << true << false;
        QTest::newRow("other body") << QByteArray("pon") << true << true;
        QTest::newRow("no setting") << QByteArray("pong") << false << true;
    }
    void proxyCheckAtStart()
    {
        QFETCH(QByteArray, pingBody);
        QFETCH(bool, withSetting);
        QFETCH(bool, ends);
        LYTest::LYFakeLotteryProxy proxy;
        QVERIFY(proxy.listen());
        proxy.setPingBody(pingBody);
        // Declared before the centre, so it is in place while the window starts and is destroyed
        // after it.
        CenterTest::Boxes boxes;
        // Runs after the fixture set its own proxy, before the window is made.
        Centre c(&hub, business, "ping", CenterTest::launchRecord(), {}, [&](LotteryCenterOptions &) {
            if (withSetting)
                proxy.writeSetting();
            else
                Rara::LYConfig(LotteryConfig::path()).setConfigStr(QStringLiteral("ENV"), QStringLiteral("proxy"), QString());
        });
        // Boxes are recorded as "title|text".
        const QString box = tableText("LTips") + QLatin1Char('|') + tableText("LProxyError");
        if (ends) {
            QVERIFY(waitFor([&] { return c.ended == 1; }));
            QCOMPARE(boxes.shown, QStringList{box});
        } else {
            // Waiting for the ping request first proves the check ran. The pause after it leaves
            // time for the answer to be handled; without both, the two checks below could pass
            // before anything had happened.
            QVERIFY(waitFor([&] { return proxy.count(QStringLiteral("/ping.txt")) >= 1; }));
            QTest::qWait(300);
            QCOMPARE(c.ended, 0);
            QVERIFY(!boxes.shown.contains(box));
        }
    }

    void clockAndTimeOnline()
    {
        // The option's lambda holds this variable by reference, so assigning to it moves the
        // window's time. It is declared before the centre and therefore outlives the window that
        // calls the lambda.
        QDateTime clock(QDate(2019, 1, 3), QTime(7, 0, 0));
        Centre c(&hub, business, "clock", CenterTest::launchRecord(), {},
                 [&](LotteryCenterOptions &o) { o.now = [&] { return clock; }; });
        clock = QDateTime(QDate(2019, 1, 3), QTime(9, 5, 0));
        c.window->GetDateTime();
        // The month is padded to two digits but the day is not: 3 January gives "01月3日". From
        // 07:00 to 09:05 is 125 minutes, shown as 2 hours 5 minutes.
        QCOMPARE(c.window->ui()->label_dateTime->text(), QStringLiteral("系统时间：2019年01月3日 09:05:00  "));
        QCOMPARE(c.window->ui()->label_addTime->text(), QStringLiteral("2小时5分钟"));
    }

    void videoColumnWidth_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("width");
        QTest::newRow("16:9") << 760 << 200 << 483;
        // Only the first argument grows from the row above, from 760 to 1400, and the width stops
        // at 640.
        QTest::newRow("capped") << 1400 << 200 << 640;
    }
    void videoColumnWidth()
    {
        QFETCH(int, right);
        QFETCH(int, result);
        QFETCH(int, width);
        QCOMPARE(LotteryCenterVelmar::videoColumnWidth(right, result), width);
    }

    // The preview shows the published area of the source window scaled over
    // the local video, refreshed on its timer.
    void previewShowsHostArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QList<int>>("corners"); // quadrant seen at each corner of the preview
        // Quadrants are numbered 0 top left, 1 top right, 2 bottom left, 3 bottom right, each 960
        // x 540 in a 1920 x 1080 source. The bottom half starts at y = 540, so its left corners
        // both show 2 and its right corners both show 3.
        QTest::newRow("whole window") << QRect(0, 0, 1920, 1080) << QList<int>{0, 1, 2, 3};
        QTest::newRow("top right quarter") << QRect(960, 0, 960, 540) << QList<int>{1, 1, 1, 1};
        QTest::newRow("bottom half") << QRect(0, 540, 1920, 540) << QList<int>{2, 3, 2, 3};
    }
    void previewShowsHostArea()
    {
        QFETCH(QRect, area);
        QFETCH(QList<int>, corners);
        Centre c(&hub, business, "preview");
        c.hostWindow.props[QStringLiteral("X")] = area.x();
        c.hostWindow.props[QStringLiteral("Y")] = area.y();
        c.hostWindow.props[QStringLiteral("CX")] = area.width();
        c.hostWindow.props[QStringLiteral("CY")] = area.height();
        c.window->show();
        QWidget *local = c.window->ui()->widget_videoLocal;
        local->resize(320, 180);
        // Three grabs show that the timer repeats, not just that one picture was taken on show.
        QVERIFY(waitFor([&] { return c.hostWindow.grabs >= 3; }));
        // The preview keeps the picture at the size of the area and scales it when drawing.
        // Waiting for that size skips pictures grabbed with other dimensions.
        QVERIFY(waitFor([&] { return c.window->preview()->picture().size() == area.size(); }));
        const QImage shown = local->grab().toImage();
        const int w = shown.width();
        const int h = shown.height();
        // Each point lies 5 pixels in from the edges, in the same order as the corners column.
        // Width and height are taken from the grabbed image, so the points still fit if a layout
        // changes the size set above.
        const QPoint points[] = {{5, 5}, {w - 6, 5}, {5, h - 6}, {w - 6, h - 6}};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(shown.pixel(points[i]), LYFakeHostWindow::colour(corners.at(i)));
    }

    // Without a host window nothing is grabbed, drawn or saved.
    void noHostWindowNoPicture()
    {
        Centre c(&hub, business, "nohost", CenterTest::launchRecord(false));
        c.window->show();
        QTest::qWait(200);
        QCOMPARE(c.hostWindow.grabs, 0);
        QVERIFY(c.window->preview()->picture().isNull());
        // Starts as true so that the check below proves the call wrote false.
        bool saved = true;
        const QString path = c.window->takeTicketPhoto(QStringLiteral("T1"), &saved);
        QVERIFY(!saved);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!c.window->lampDone(LotteryCenterVelmar::PhotoLamp));
    }

    // The screenshot folder is made when missing; the photo is the area as
    // JPEG, and only a saved photo turns the lamp green.
    void ticketPhotoIsSaved()
    {
        Centre c(&hub, business, "photo");
        c.hostWindow.props[QStringLiteral("CX")] = 640;
        c.hostWindow.props[QStringLiteral("CY")] = 360;
        // Without this, a folder left over from earlier would hide a failure to create it.
        QVERIFY(!QDir(CenterFiles::screenshotFolder()).exists());
        bool saved = false;
        // The slash and the colon each become an underscore; a slash left in would be read as a
        // folder separator.
        const QString path = c.window->takeTicketPhoto(QStringLiteral("NO/1:2"), &saved);
        QVERIFY(saved);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("NO_1_2.jpg"));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(CenterFiles::screenshotFolder()).absolutePath());
        // The reader looks at the file's data, so this checks the real encoding and not just the
        // suffix.
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(640, 360));
        QVERIFY(c.window->lampDone(LotteryCenterVelmar::PhotoLamp));

        // The picture goes away: no file, lamp back to grey.
        c.hostWindow.props.remove(QStringLiteral("HWND"));
        // saved is still true from the first photo, so the call has to reset it.
        c.window->takeTicketPhoto(QStringLiteral("NO2"), &saved);
        QVERIFY(!saved);
        QVERIFY(!c.window->lampDone(LotteryCenterVelmar::PhotoLamp));
    }

    // Without a display the real sources read nothing (and the preview and
    // photo then do nothing).
    void realSourcesWithoutDisplay()
    {
        // The environment belongs to the whole process, so the value is kept and put back for the
        // tests that follow. Both sources are created after it is removed.
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        Rara::LYX11WindowProperties properties;
        QCOMPARE(properties.value(LYFakeHostWindow::kHost, QStringLiteral("X")), qint64(0));
        Rara::LYScreenWindowPicture picture;
        QVERIFY(picture.grab(LYFakeHostWindow::kSource, QRect(0, 0, 10, 10)).isNull());
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "20190103-1" << "20190103-1";
        // Dots within a longer name stay; only a name that is entirely "." or ".." is replaced,
        // and by a single underscore. Other characters are replaced one for one, so the adjacent ?
        // and " in the next row give two underscores.
        QTest::newRow("separators") << "..\\a/b" << ".._a_b";
        QTest::newRow("reserved") << "a:b*c?\"d<e>f|g" << "a_b_c__d_e_f_g";
        QTest::newRow("control") << QStringLiteral("a\tb\nc") << "a_b_c";
        QTest::newRow("dot") << "." << "_";
        QTest::newRow("dots") << ".." << "_";
        QTest::newRow("empty") << "" << "_";
    }
    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(CenterFiles::safeFileName(name), safe);
    }

    void roundPixmap()
    {
        QVERIFY(LotteryCenterVelmar::roundPixmap(QPixmap(), 17).isNull());
        QPixmap square(50, 80);
        square.fill(Qt::red);
        // Radius 17 gives a 34 x 34 result even from a 50 x 80 source. The corner pixels lie about
        // 24 from the centre, outside the circle, and must be transparent; the centre must be
        // opaque red, as qRgb sets full alpha.
        const QImage round = LotteryCenterVelmar::roundPixmap(square, 17).toImage();
        QCOMPARE(round.size(), QSize(34, 34));
        QCOMPARE(qAlpha(round.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(round.pixel(33, 33)), 0);
        QCOMPARE(round.pixel(17, 17), qRgb(255, 0, 0));
    }

    // The warning page shows while neither the draw window nor the form is
    // active.
    void formFollowsActivation()
    {
        Centre c(&hub, business, "form");
        c.window->show();
        Form *form = c.window->form();
        // Beginning with no active window brings up the warning page, so each later change to the
        // caption page must come from the activation just before it.
        QApplication::setActiveWindow(nullptr);
        QVERIFY(waitFor([&] { return form->currentPage() == Form::WarningPage; }));
        QApplication::setActiveWindow(c.window.get());
        QVERIFY(waitFor([&] { return form->currentPage() == Form::CaptionPage; }));
        QApplication::setActiveWindow(nullptr);
        QVERIFY(waitFor([&] { return form->currentPage() == Form::WarningPage; }));
        QApplication::setActiveWindow(form);
        QVERIFY(waitFor([&] { return form->currentPage() == Form::CaptionPage; }));
        QApplication::setActiveWindow(nullptr);
    }

    // The check boxes reach the room's speaker and microphone through the
    // slots connected by name.
    void checkBoxesSwitchDevices()
    {
        hub.setPlayers({{"spk", "Speaker"}});
        Centre c(&hub, business, "devices");
        CenterTest::Boxes boxes;
        // A disabled check box ignores click(), and both start disabled, so each is enabled by
        // hand first.
        c.window->ui()->checkBox_audio->setEnabled(true);
        c.window->ui()->checkBox_audio->click();
        QTest::qWait(50);
        QVERIFY(boxes.shown.isEmpty());
        // Makes the microphone list request fail with code 9, so the click must end in a box. The
        // speaker click before it succeeds and shows none.
        hub.failNext(QStringLiteral("getMicList"), 9, QStringLiteral("none"));
        c.window->ui()->checkBox_mic->setEnabled(true);
        c.window->ui()->checkBox_mic->click();
        QVERIFY(waitFor([&] { return !boxes.shown.isEmpty(); }));
        QVERIFY(boxes.shown.first().contains(KTCenter::LYTranslation::instance()->getTranlation(QStringLiteral("getMicListFailed"))));
        // The hub is shared by the whole class, so the speaker added above is taken out again.
        hub.setPlayers({});
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here, after the definition.
LY_TEST_MAIN(TestKTLotteryCenterWindow)
#include "tst_KTLotteryCenterWindow.moc"
