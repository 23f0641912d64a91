/*
 * Feeds VideoRender with frames of the fake hub's test pattern and reads the result back from
 * grabbed images. The pattern has a white corner that shows which way a frame was turned, and
 * colours that tell sender and rotation apart. Most tests hand a Frame straight to doRender(); one
 * runs two clients through a hub, from login to camera. The rest covers refused frames, widgets
 * without area, and full screen, where the console's options and the default ones of the draw
 * centre behave differently.
 */
#include "ILiveFakeHub.h"
#include "VideoRender.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QSignalSpy>

using namespace ilive;
using LYTest::waitFor;

namespace {

// qRgb() sets full alpha, as pixel() does for the RGB32 images from grabbed(), so whole values can
// be compared.
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// A frame of the hub's pattern, owning its pixels.
struct Frame
{
    std::vector<std::uint8_t> pixels;
    VideoFrame frame;

    // The default n of 7 is the frame number the tests later pass to pattern(); the two must agree
    // or the colours differ.
    Frame(const QString &sender, int w, int h, int rotation, int n = 7)
    {
        pixels.resize(size_t(w) * size_t(h) * 3);
        ILiveFakeHub::paintFrame(sender, n, rotation, w, h, pixels.data());
        frame.identifier = sender.toStdString();
        frame.width = w;
        frame.height = h;
        frame.rotate = rotation;
        // Exactly width x height x 3. The render refuses any other size, as refusedFrames() shows.
        frame.dataSize = int(pixels.size());
        frame.data = pixels.data();
    }
};

// The pattern's colour outside its white corner. The tests compare it with other points of the
// picture, even for a 33 x 17 frame, so the 100, 100 is just a sample point.
QRgb pattern(const QString &sender, int n, int rotation)
{
    std::uint8_t rgb[3];
    ILiveFakeHub::framePixel(sender, n, rotation, 100, 100, rgb);
    return qRgb(rgb[0], rgb[1], rgb[2]);
}

QImage grabbed(QWidget &w)
{
    // pictureRect() reads the rows as QRgb values, which needs a 32-bit format.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the picture lies on image: the columns and rows that are not black.
QRect pictureRect(const QImage &image)
{
    // The limits start the wrong way round, so the first pixel that is not black sets all four. If
    // there is none, right stays -1 and the result is a null rectangle.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, which would make even black differ from zero.
            if ((line[x] & 0xffffff) == 0)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    // Both corners belong to the rectangle: columns 80 to 559 give a width of 480.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// One member of a room with a render for the others' video.
struct Viewer
{
    ILiveFakeClient client;
    VideoRender render;
    // Successful steps so far: 1 after the login, 2 once in the room.
    int ok = 0;

    // The client gets this as the callback's context, so a Viewer must stay where it was made. A
    // frame goes to the render within the callback itself.
    explicit Viewer(ILiveFakeHub *hub) : client(hub)
    {
        render.resize(640, 640);
        client.setRemoteVideoCallback(
            [](const VideoFrame &f, void *ctx) { static_cast<Viewer *>(ctx)->render.doRender(&f); }, this);
    }
    static void onOk(void *ctx) { ++static_cast<Viewer *>(ctx)->ok; }
    // Logs in, then creates or joins the room, waiting for each step before the next. No error
    // callback is given, so a failed step shows only as a wait that runs out after 20 s and
    // returns false.
    bool enter(const char *id, std::uint32_t room, bool create)
    {
        if (client.iLiveInit(1400, 1, 1) != 0)
            return false;
        client.iLiveLogin(id, "sig", &Viewer::onOk, nullptr, this);
        if (!waitFor([&] { return ok == 1; }, 20000))
            return false;
        RoomOption o;
        o.roomId = room;
        o.controlRole = create ? "LiveMaster" : "LiveGuest";
        if (create)
            client.createRoom(o, &Viewer::onOk, nullptr, this);
        else
            client.joinRoom(o, &Viewer::onOk, nullptr, this);
        return waitFor([&] { return ok == 2; }, 20000);
    }
};

} // namespace

class TestKTVideoRender : public QObject
{
    Q_OBJECT
private slots:
    // Two members of one room show each other's camera: the guest's camera
    // sends 640 x 480 frames a quarter turn off, which the host shows upright
    // (480 x 640) between black bars; the host's plain frames reach the guest.
    void membersShowEachOthersFrames()
    {
        // Declared before the viewers so that it is destroyed after them, since their clients hold
        // its address.
        ILiveFakeHub hub;
        hub.setFramePeriodMs(20);
        Viewer host(&hub), guest(&hub);
        // The host creates the room, so it has to be in before the guest can join.
        QVERIFY(host.enter("anchor", 8800, true));
        QVERIFY(guest.enter("clerk", 8800, false));
        guest.client.setCameraFormat(640, 480, 1);
        guest.client.openCamera("cam-0");
        host.client.openCamera("cam-1");
        // Both directions must have delivered a frame before anything is judged; the cameras start
        // independently.
        QVERIFY(waitFor([&] { return host.render.identifier() == "clerk" && guest.render.identifier() == "anchor"; },
                        20000));
        QCOMPARE(host.render.picture().upright().size(), QSize(480, 640));

        const QImage shown = grabbed(host.render);
        // The upright picture already has the widget's height of 640, so it is not scaled, and the
        // bars are (640 - 480) / 2 = 80 wide on each side.
        QCOMPARE(pictureRect(shown), QRect(80, 0, 480, 640));
        // The source's white top-left corner is at the top right once upright.
        QCOMPARE(shown.pixel(560 - 8, 8), kWhite);
        // The same spot in the top left corner would be white if the frame had been shown without
        // its turn.
        QVERIFY(shown.pixel(80 + 8, 8) != kWhite);
        // The number of the grabbed frame is not known here, so the whole colour cannot be
        // compared. Red is checked for the sender and blue for the rotation.
        QCOMPARE(qRed(shown.pixel(320, 320)), int(ILiveFakeHub::senderShade(QStringLiteral("clerk"))));
        QCOMPARE(qBlue(shown.pixel(320, 320)), qBlue(pattern(QString(), 0, 1)));
        // Columns 40 and 600 are the middles of the two bars, 0 to 79 and 560 to 639.
        QCOMPARE(shown.pixel(40, 320), kBlack);
        QCOMPARE(shown.pixel(600, 320), kBlack);

        const QImage other = grabbed(guest.render);
        QCOMPARE(qRed(other.pixel(320, 320)), int(ILiveFakeHub::senderShade(QStringLiteral("anchor"))));
        QCOMPARE(qBlue(other.pixel(320, 320)), qBlue(pattern(QString(), 0, 0)));
    }

    // Where a frame lands: its corner marks the turn, its box the centring.
    void placement_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QRect>("picture");
        QTest::addColumn<QPoint>("whiteCorner");
        // No scaling here: the picture starts at (1280 - 640) / 2 = 320, and the white corner is
        // sampled 8 pixels inside it, at 328, 8.
        QTest::newRow("upright, bars left and right") << QSize(640, 480) << 0 << QSize(1280, 480)
                                                      << QRect(320, 0, 640, 480) << QPoint(328, 8);
        QTest::newRow("upright, bars above and below") << QSize(640, 480) << 0 << QSize(640, 960)
                                                       << QRect(0, 240, 640, 480) << QPoint(8, 248);
        // Turned clockwise, the source's top left corner lands at the top right: column 479 - 8 =
        // 471.
        QTest::newRow("quarter turn") << QSize(640, 480) << 1 << QSize(480, 640) << QRect(0, 0, 480, 640)
                                      << QPoint(471, 8);
        QTest::newRow("half turn") << QSize(640, 480) << 2 << QSize(640, 480) << QRect(0, 0, 640, 480)
                                   << QPoint(631, 471);
        // Three quarter turns bring the corner to the bottom left: column 80 + 8 and row 639 - 8 =
        // 631.
        QTest::newRow("three quarter turns") << QSize(640, 480) << 3 << QSize(640, 640) << QRect(80, 0, 480, 640)
                                             << QPoint(88, 631);
        QTest::newRow("scaled down") << QSize(640, 480) << 0 << QSize(320, 240) << QRect(0, 0, 320, 240)
                                     << QPoint(3, 3);
        // Turned, 33 x 17 becomes 17 x 33. Scaled to a height of 100 the width is 51.5, rounded to
        // 52, and the left bar is (100 - 52) / 2 = 24.
        QTest::newRow("odd sizes") << QSize(33, 17) << 1 << QSize(100, 100) << QRect(24, 0, 52, 100)
                                   << QPoint(70, 2);
    }
    void placement()
    {
        QFETCH(QSize, frame);
        QFETCH(int, rotation);
        QFETCH(QSize, widget);
        QFETCH(QRect, picture);
        QFETCH(QPoint, whiteCorner);
        VideoRender render;
        render.resize(widget);
        const Frame f(QStringLiteral("m"), frame.width(), frame.height(), rotation);
        render.doRender(&f.frame);
        // grab() paints the widget even though it was never shown.
        const QImage shown = grabbed(render);
        const QRect got = pictureRect(shown);
        // Smooth scaling may soften the picture's edge by a pixel.
        QVERIFY2(qAbs(got.left() - picture.left()) <= 1 && qAbs(got.right() - picture.right()) <= 1 &&
                     qAbs(got.top() - picture.top()) <= 1 && qAbs(got.bottom() - picture.bottom()) <= 1,
                 qPrintable(QStringLiteral("picture at %1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        QCOMPARE(shown.pixel(whiteCorner), kWhite);
        // Away from the corner and the edges, where scaling blends nothing.
        QCOMPARE(shown.pixel(picture.center().x(), picture.bottom() - 4), pattern(QStringLiteral("m"), 7, rotation));
    }

    // A frame that cannot be read whole changes nothing: the last picture
    // stays and no byte past the buffer is read (the sanitizer build sees that).
    void refusedFrames_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("dataSize");
        QTest::addColumn<bool>("data");
        // 9216 bytes, the only size accepted for 64 x 48. The rows around it miss by one byte in
        // either direction.
        const int whole = 64 * 48 * 3;
        QTest::newRow("no data size") << 64 << 48 << 0 << 0 << true;
        QTest::newRow("one byte short") << 64 << 48 << 0 << whole - 1 << true;
        QTest::newRow("one byte over") << 64 << 48 << 1 << whole + 1 << true;
        // Rows padded by 4 bytes make 196 x 48 = 9408 bytes. The extra is refused rather than
        // skipped row by row.
        QTest::newRow("row padding") << 64 << 48 << 0 << (64 * 3 + 4) * 48 << true;
        QTest::newRow("zero width") << 0 << 48 << 0 << whole << true;
        QTest::newRow("negative height") << 64 << -48 << 0 << whole << true;
        // Two negative sides multiply to the right size, -64 x -48 x 3 = 9216, so a check of the
        // size alone would let this through.
        QTest::newRow("negative size") << -64 << -48 << 0 << whole << true;
        // The valid codes are 0 to 3; this is the first one past them.
        QTest::newRow("unknown rotation") << 64 << 48 << 4 << whole << true;
        QTest::newRow("negative rotation") << 64 << 48 << -1 << whole << true;
        QTest::newRow("no pixels") << 64 << 48 << 0 << whole << false;
        // 65536 x 21846 x 3 is 131072 in 32 bits.
        QTest::newRow("size overflowing int") << 65536 << 21846 << 0 << 131072 << true;
    }
    void refusedFrames()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, rotation);
        QFETCH(int, dataSize);
        QFETCH(bool, data);
        VideoRender render;
        render.resize(200, 150);
        // There has to be a picture first, or its being kept could not be seen.
        const Frame good(QStringLiteral("first"), 64, 48, 0);
        render.doRender(&good.frame);
        const QImage before = grabbed(render);

        // Exactly the bytes the frame claims, so a read past them is a fault.
        std::vector<std::uint8_t> bytes(size_t(qMax(dataSize, 0)), 0x55);
        VideoFrame bad;
        bad.identifier = "second";
        bad.width = width;
        bad.height = height;
        bad.rotate = rotation;
        bad.dataSize = dataSize;
        bad.data = data ? bytes.data() : nullptr;
        render.doRender(&bad);
        // A null frame pointer is ignored like a bad frame.
        render.doRender(nullptr);
        // The sender must not change either: a refused frame that left its name behind would label
        // the old picture wrongly.
        QCOMPARE(render.identifier(), QByteArray("first"));
        QCOMPARE(grabbed(render), before);
    }

    // A widget without area draws nothing, and shows the picture once it has one.
    void widgetWithoutArea_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("nothing") << QSize(0, 0);
        QTest::newRow("no height") << QSize(300, 0);
        QTest::newRow("no width") << QSize(0, 300);
    }
    void widgetWithoutArea()
    {
        QFETCH(QSize, size);
        QWidget parent;
        parent.resize(400, 400);
        VideoRender render(&parent);
        render.setGeometry(QRect(QPoint(0, 0), size));
        // Within a shown parent the render is part of a real window, so the calls below run as
        // they do in use.
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        const Frame f(QStringLiteral("m"), 64, 48, 1);
        render.doRender(&f.frame);
        render.repaint();
        // The frame was taken although there was nowhere to draw it. That is why the picture can
        // appear after the resize without a new frame.
        QCOMPARE(render.identifier(), QByteArray("m"));
        // Turned upright the frame is 48 x 64, so this size shows it doubled and without bars; the
        // point checked is its centre.
        render.resize(96, 128);
        const QImage shown = grabbed(render);
        QCOMPARE(shown.pixel(48, 64), pattern(QStringLiteral("m"), 7, 1));
    }

    void doubleClickAsksForFullScreen()
    {
        VideoRender render(nullptr, Qt::WindowFlags(), VideoRender::consoleOptions([] { return QStringLiteral("anchor"); }));
        render.resize(100, 100);
        QSignalSpy apply(&render, &VideoRender::applyFullScreen);
        QSignalSpy exit(&render, &VideoRender::exitFullScreen);
        QTest::mouseDClick(&render, Qt::LeftButton);
        // The double-click only sends the signal. The render does not go to full screen until
        // someone calls enterFullScreen().
        QCOMPARE(apply.size(), 1);
        QCOMPARE(apply.at(0).at(0).value<VideoRender *>(), &render);
        render.enterFullScreen();
        QTest::mouseDClick(&render, Qt::LeftButton);
        QCOMPARE(exit.size(), 1);
        // In full screen the double-click asks for the way out, so the count of the first signal
        // stays at 1.
        QCOMPARE(apply.size(), 1);
    }

    // The console's renders: into full screen and back to their place, each
    // step at most once; while another render is full screen, this one
    // takes no frames or double-clicks and its parent is disabled.
    void consoleFullScreen()
    {
        QWidget room;
        room.resize(800, 600);
        VideoRender render(&room, Qt::WindowFlags(), VideoRender::consoleOptions([] { return QStringLiteral("anchor"); }));
        const QRect place(10, 20, 320, 240);
        render.setGeometry(place);
        room.show();

        // Leaving without having entered must not touch parent or place, since none have been
        // saved yet.
        render.leaveFullScreen();
        QCOMPARE(render.parentWidget(), &room);
        QCOMPARE(render.geometry(), place);

        render.enterFullScreen();
        QVERIFY(render.isFullScreen());
        QVERIFY(render.isWindow());
        QCOMPARE(render.parentWidget(), nullptr);
        // A second enter must not save the place again. By now the render has no parent and a full
        // screen geometry, and leaving would restore those.
        render.enterFullScreen();
        render.leaveFullScreen();
        QVERIFY(!render.isFullScreen());
        QCOMPARE(render.parentWidget(), &room);
        QCOMPARE(render.geometry(), place);
        // Qt hides a widget when its parent changes, so coming back also has to show it again.
        QVERIFY(render.isVisible());

        QSignalSpy apply(&render, &VideoRender::applyFullScreen);
        render.suspend();
        QVERIFY(!room.isEnabled());
        const Frame f(QStringLiteral("m"), 64, 48, 0);
        render.doRender(&f.frame);
        // No frame was given to this render before, so a null picture proves that the one sent
        // while suspended was dropped.
        QVERIFY(render.picture().isNull());
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The event goes straight to the render, without the window system's choice of target.
        QApplication::sendEvent(&render, &click);
        QCOMPARE(apply.size(), 0);
        render.resume();
        QVERIFY(room.isEnabled());
        // The same frame that was dropped above is taken now, so it was the suspension that kept
        // it out.
        render.doRender(&f.frame);
        QVERIFY(!render.picture().isNull());
    }

    // The draw centre's renders leave full screen to their owner.
    void centreRenderHasNoFullScreenOperations()
    {
        QWidget window;
        // Built without options, which is how the draw centre's render is made. The calls below
        // must then all be without effect.
        VideoRender render(&window);
        render.enterFullScreen();
        QCOMPARE(render.parentWidget(), &window);
        QVERIFY(!render.isFullScreen());
        render.suspend();
        QVERIFY(!render.isSuspended());
        QVERIFY(window.isEnabled());
    }

    // The console's own camera comes without a sender: it is the user's.
    void frameWithoutSender_data()
    {
        QTest::addColumn<bool>("console");
        QTest::addColumn<QByteArray>("identifier");
        QTest::newRow("console") << true << QByteArray("anchor");
        QTest::newRow("draw centre") << false << QByteArray();
    }
    void frameWithoutSender()
    {
        QFETCH(bool, console);
        QFETCH(QByteArray, identifier);
        // The console's options carry a function that names the user, and its answer stands in for
        // the missing sender. The default options have none, so the identifier stays empty.
        VideoRender render(nullptr, Qt::WindowFlags(),
                           console ? VideoRender::consoleOptions([] { return QStringLiteral("anchor"); }) : VideoRender::Options());
        render.resize(64, 48);
        Frame f(QString(), 64, 48, 0);
        render.doRender(&f.frame);
        QCOMPARE(render.identifier(), identifier);
        // A missing sender is no reason to refuse a frame: the picture is taken with either set of
        // options.
        QVERIFY(!render.picture().isNull());
    }
};

LY_TEST_MAIN(TestKTVideoRender)
#include "tst_KTVideoRender.moc"
