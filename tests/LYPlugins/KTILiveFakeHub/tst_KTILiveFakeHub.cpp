/*
 * Exercises an in-process live hub through its clients: custom message text, room entry and
 * leaving, camera pictures and their memory bound, scripted failures and forced disconnects. A
 * Member registers itself as the context of its client's callbacks, which append what they hear to
 * its lists, and a test makes a call and then waits until those lists have grown. Results arrive
 * only after the call has returned, so a list must not be read before such a wait. Login is
 * counted in the same total as later successes, so ok == 2 after one room call means that the room
 * was entered too. A hub is declared before its members, so that it outlives the clients that were
 * given its address.
 */
#include "ILiveFakeHub.h"
#include "LiveCustomMessage.h"
#include "LYRoomOption.h"
#include "LYTestMain.h"
#include "LYWaitFor.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <limits>
#include <vector>

using namespace ilive;
using LYTest::waitFor;

namespace {

// What one member heard, from the hub's callbacks.
struct Member
{
    ILiveFakeClient client;
    int ok = 0;
    // Code and text of failed calls, in order of arrival; a test that expects success checks that
    // this stays empty or waits on ok instead.
    QList<QPair<int, QString>> errors;
    QList<QPair<QString, QPair<int, QString>>> custom; // sender, action, parameter
    QList<QPair<int, QStringList>> status;
    QList<QPair<int, int>> deviceOps;
    // Grows in step with pixels, so the same index in both lists means the same picture. Read the
    // bytes from pixels, not through the data pointer kept in here.
    QList<VideoFrame> frames;
    QList<QByteArray> pixels;
    int offline = 0;
    int disconnected = 0;
    // Sticky: one callback on another thread turns it false for good. Only onOk and onMessage run
    // the check, so it says nothing about the other callbacks.
    bool onGuiThread = true;

    // The callbacks are given this object's address, so a Member must stay where it was built. A
    // copied or moved one would still report to the old address, which is why a vector of them has
    // to hold pointers.
    explicit Member(ILiveFakeHub *hub) : client(hub)
    {
        client.setMessageCallback(&Member::onMessage, this);
        client.setRemoteVideoCallback(&Member::onVideo, this);
        client.setDeviceOperationCallback(&Member::onDevice, this);
    }
    void check() { onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread(); }
    // Login, room calls and sends all add to the one counter, so tests compare running totals and
    // not a result per call.
    static void onOk(void *ctx) { static_cast<Member *>(ctx)->check(); ++static_cast<Member *>(ctx)->ok; }
    static void onErr(int code, const char *text, void *ctx)
    {
        static_cast<Member *>(ctx)->errors.append({code, QString::fromUtf8(text)});
    }
    static void onMessage(const Message &m, void *ctx)
    {
        auto *self = static_cast<Member *>(ctx);
        self->check();
        LiveCustomMessage::parseMessage(m, [&](int action, const QString &param) {
            self->custom.append({QString::fromStdString(m.sender), {action, param}});
        });
    }
    static void onVideo(const VideoFrame &f, void *ctx)
    {
        auto *self = static_cast<Member *>(ctx);
        self->frames.append(f);
        // Copies the bytes while the callback runs, since the frame carries only a pointer to
        // them; later checks then do not depend on how long that buffer lives.
        self->pixels.append(QByteArray(reinterpret_cast<const char *>(f.data), f.dataSize));
    }
    static void onDevice(int op, int code, void *ctx) { static_cast<Member *>(ctx)->deviceOps.append({op, code}); }
    // Neither this nor onDisconnect is set in the constructor: they come into use through
    // option(), which hands the Member to LYTest::roomOption. A member that enters no room hears
    // neither.
    static void onStatus(int event, const std::vector<std::string> &ids, void *ctx)
    {
        QStringList list;
        for (const auto &id : ids)
            list.append(QString::fromStdString(id));
        static_cast<Member *>(ctx)->status.append({event, list});
    }
    static void onDisconnect(int, const char *, void *ctx) { ++static_cast<Member *>(ctx)->disconnected; }

    RoomOption option(std::uint32_t room, const char *role) { return LYTest::roomOption(room, role, this); }
    // Returns true only once the success callback has come. A refused login lands in errors and
    // the wait runs out, giving false. Comparing with the earlier count keeps this right for a
    // Member that already has successes.
    bool login(const char *id)
    {
        if (client.iLiveInit(1400, 1, 1) != 0)
            return false;
        const int before = ok;
        client.iLiveLogin(id, "sig", &Member::onOk, &Member::onErr, this);
        return waitFor([&] { return ok > before; }, 10000);
    }
};

// The offline callback takes no context argument, so the Member to credit is passed through this
// pointer. It must be set before a client can be forced offline, or onOffline writes through null.
Member *offlineTarget = nullptr;
void onOffline() { ++offlineTarget->offline; }

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot named without that ending. Hubs are local to a test, so only offlineTarget is shared
// between tests.
class TestKTILiveFakeHub : public QObject
{
    Q_OBJECT
private slots:
    void customMessageDataText()
    {
        // Compares the exact bytes, so key order, the four-space indent and the final newline are
        // all part of what is fixed here, not just the JSON meaning.
        QCOMPARE(LiveCustomMessage::dataText(2, QStringLiteral("abc")),
                 QByteArray("{\n    \"actionParam\": \"abc\",\n    \"userAction\": 2\n}\n"));
        const Message m = LiveCustomMessage::build(0x803, QStringLiteral("x"));
        QCOMPARE(int(m.elements.size()), 1);
        QCOMPARE(m.elements[0].type, CustomElement);
        QCOMPARE(m.elements[0].ext, std::string("LiveNotification"));
    }

    void customMessageReading_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Whether the reader accepts the data and calls back. Where it is false, the action and
        // parameter columns are only fillers and are not compared.
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("param");
        // Takes the writer's own output with a parameter outside ASCII, so writing and reading
        // must agree on the encoding.
        QTest::newRow("written") << LiveCustomMessage::dataText(2050, QStringLiteral("成员")) << true << 2050 << QStringLiteral("成员");
        QTest::newRow("array") << QByteArray("[1]") << false << 0 << "";
        QTest::newRow("invalid") << QByteArray("{\"userAction\":") << false << 0 << "";
        // A missing action still counts as handled and reads as 0; a missing parameter, as in the
        // next row, reads as an empty string.
        QTest::newRow("no action") << QByteArray(R"({"actionParam":"p"})") << true << 0 << "p";
        // A number written as a string is not converted: "2" gives action 0, not 2.
        QTest::newRow("action as text") << QByteArray(R"({"userAction":"2"})") << true << 0 << "";
        QTest::newRow("empty") << QByteArray() << false << 0 << "";
        // The object is refused as a whole, although its last userAction, 2050, would be readable
        // on its own.
        QTest::newRow("key named twice") << QByteArray(R"({"userAction":[1],"userAction":2050,"actionParam":"p"})")
                                         << false << 0 << "";
    }
    void customMessageReading()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, handled);
        QFETCH(int, action);
        QFETCH(QString, param);
        // Starts at -1, which no row expects, so an action of 0 must really have been handed over
        // and cannot be a leftover.
        int calls = 0, gotAction = -1;
        QString gotParam;
        QCOMPARE(LiveCustomMessage::parseCustomMessage(data, [&](int a, const QString &p) { ++calls; gotAction = a; gotParam = p; }), handled);
        // Accepted data calls back exactly once and refused data not at all, so a caller may rely
        // on the return value and the callback agreeing.
        QCOMPARE(calls, handled ? 1 : 0);
        if (handled) {
            QCOMPARE(gotAction, action);
            QCOMPARE(gotParam, param);
        }
    }

    void twoMembersMeetAndTalk()
    {
        ILiveFakeHub hub;
        Member host(&hub), guest(&hub);
        QVERIFY(host.login("anchor") && guest.login("clerk"));
        host.client.createRoom(host.option(123456, "LiveMaster"), &Member::onOk, &Member::onErr, &host);
        // Callbacks never run inside the call.
        QCOMPARE(host.ok, 1);
        QVERIFY(waitFor([&] { return host.ok == 2; }, 10000));
        guest.client.joinRoom(guest.option(123456, "LiveGuest"), &Member::onOk, &Member::onErr, &guest);
        // Waits for both sides together, because the guest's success and the host's notice need
        // not come in a fixed order.
        QVERIFY(waitFor([&] { return guest.ok == 2 && host.status.size() == 1; }, 10000));
        // The host's first notice names only the guest, so creating the room did not announce the
        // host to itself.
        QCOMPARE(host.status.at(0), (QPair<int, QStringList>{MembersEntered, {"clerk"}}));
        QCOMPARE(hub.members(123456), (QStringList{"anchor", "clerk"}));
        QCOMPARE(hub.role(123456, "clerk"), QStringLiteral("LiveGuest"));

        // One message to the whole room and one to a single member are sent without waiting in
        // between; each side must end up with exactly one.
        LiveCustomMessage::sendGroupCustomMessage(&guest.client, 1, QString(), &Member::onOk, &Member::onErr, &guest);
        LiveCustomMessage::sendC2CCustomMessage(&host.client, "clerk", 0x803, QStringLiteral("anchor"), &Member::onOk, &Member::onErr, &host);
        QVERIFY(waitFor([&] { return host.custom.size() == 1 && guest.custom.size() == 1; }, 10000));
        QCOMPARE(host.custom.at(0), (QPair<QString, QPair<int, QString>>{"clerk", {1, ""}}));
        // The guest's first entry comes from the anchor, so its own group message was not echoed
        // back to it ahead of that.
        QCOMPARE(guest.custom.at(0), (QPair<QString, QPair<int, QString>>{"anchor", {0x803, "anchor"}}));
        QVERIFY(host.onGuiThread && guest.onGuiThread);

        guest.client.quitRoom(&Member::onOk, &Member::onErr, &guest);
        // The list still holds the entry notice, so a size of 2 means that one leaving notice has
        // come.
        QVERIFY(waitFor([&] { return host.status.size() == 2; }, 10000));
        QCOMPARE(host.status.at(1), (QPair<int, QStringList>{MembersLeft, {"clerk"}}));
        QVERIFY(host.errors.isEmpty() && guest.errors.isEmpty());
    }

    void cameraFramesReachTheOthers()
    {
        ILiveFakeHub hub;
        // A short period between frames keeps the waits for pictures short.
        hub.setFramePeriodMs(10);
        Member host(&hub), guest(&hub);
        QVERIFY(host.login("anchor") && guest.login("clerk"));
        host.client.createRoom(host.option(7, "LiveMaster"), &Member::onOk, &Member::onErr, &host);
        // Asked for before the creation is reported. It can succeed only if the hub takes the two
        // calls in the order made, since joining a missing room is an error.
        guest.client.joinRoom(guest.option(7, "LiveGuest"), &Member::onOk, &Member::onErr, &guest);
        QVERIFY(waitFor([&] { return host.ok == 2 && guest.ok == 2; }, 10000));
        std::vector<Device> cameras;
        QCOMPARE(host.client.getCameraList(cameras), 0);
        QCOMPARE(QString::fromStdString(cameras.at(1).name), QStringLiteral("Deveruv"));
        // Set before the camera opens, so that the very first picture already has this size and
        // rotation.
        host.client.setCameraFormat(64, 48, 1);
        host.client.openCamera(cameras.at(0).id.c_str());
        QVERIFY(waitFor([&] { return guest.frames.size() >= 2; }, 10000));
        // Read with value(), which gives a default pair on an empty list, so a missing report
        // fails the comparison instead of stopping on a bad index.
        QCOMPARE(host.deviceOps.value(0), (QPair<int, int>{OpenCamera, 0}));
        QVERIFY(host.frames.isEmpty()); // not to oneself
        const VideoFrame f = guest.frames.at(0);
        QCOMPARE(QString::fromStdString(f.identifier), QStringLiteral("anchor"));
        QCOMPARE(f.width, 64);
        QCOMPARE(f.height, 48);
        QCOMPARE(f.rotate, 1);
        // Three bytes a pixel and no padding between rows: 64 * 48 * 3 = 9216.
        QCOMPARE(f.dataSize, 64 * 48 * 3);
        const QByteArray &p = guest.pixels.at(0);
        std::uint8_t expected[3];
        ILiveFakeHub::framePixel("anchor", 0, 1, 30, 30, expected);
        // Pixel 30, 30 starts at byte (30 * 64 + 30) * 3 = 5850. It lies below the white corner,
        // so it shows the sender's pattern; byte 0, checked last, lies inside the corner.
        QCOMPARE(quint8(p.at((30 * 64 + 30) * 3)), expected[0]);
        QCOMPARE(quint8(p.at((30 * 64 + 30) * 3 + 2)), expected[2]);
        QCOMPARE(quint8(p.at(0)), quint8(255));

        host.client.closeCamera();
        QVERIFY(waitFor([&] { return host.deviceOps.size() == 2; }, 10000));
        QCOMPARE(host.deviceOps.at(1), (QPair<int, int>{CloseCamera, 0}));
        // An unknown camera is reported through the device callback with a code other than 0, as a
        // third entry after the opening and the closing.
        host.client.openCamera("no-such-camera");
        QVERIFY(waitFor([&] { return host.deviceOps.size() == 3; }, 10000));
        QVERIFY(host.deviceOps.at(2).second != 0);
    }

    // However long a member's identifier, a picture of it costs what its
    // size costs: one 640 x 480 picture of a member named by 100,000
    // characters comes, carrying the name and its shade, and painting a
    // picture of it takes no longer than one of a member named by a few,
    // give or take a margin that a machine's other work cannot bridge (a
    // shade taken from the name at every pixel would take thousands of times
    // as long). Each figure is the best of three runs in this one.
    void longIdentifierDoesNotSlowThePictures()
    {
        ILiveFakeHub hub;
        hub.setFramePeriodMs(10);
        Member host(&hub), guest(&hub);
        const QByteArray id(100000, 'i');
        QVERIFY(host.login(id.constData()) && guest.login("clerk"));
        host.client.createRoom(host.option(8, "LiveMaster"), &Member::onOk, &Member::onErr, &host);
        guest.client.joinRoom(guest.option(8, "LiveGuest"), &Member::onOk, &Member::onErr, &guest);
        QVERIFY(waitFor([&] { return host.ok == 2 && guest.ok == 2; }, 10000));
        host.client.setCameraFormat(640, 480, 0);

        host.client.openCamera("cam-0");
        // The wait is far longer than elsewhere, so that slow painting shows up in the timing
        // comparison below and not as a picture that never came.
        QVERIFY(waitFor([&] { return !guest.frames.isEmpty(); }, 120000));
        QCOMPARE(QByteArray::fromStdString(guest.frames.at(0).identifier), id);
        // The first byte of pixel 100, 100, at (100 * 640 + 100) * 3 = 192300, is the shade worked
        // out from the whole name.
        QCOMPARE(quint8(guest.pixels.at(0).at((100 * 640 + 100) * 3)),
                 ILiveFakeHub::senderShade(QString::fromLatin1(id)));

        // The allowed ratio: if the short name takes 2 ms, the long one must stay under 40 ms.
        // Comparing two runs on the same machine avoids a fixed time limit.
        constexpr qint64 kTimesShortName = 20;
        // Painted at the size of a larger camera, so that the picture
        // itself weighs more than one look at the name.
        std::vector<std::uint8_t> rgb(1920 * 1080 * 3);
        // Keeps the smallest of three times, since other work on the machine can only make a run
        // longer. The buffer is allocated outside, so that allocation is not timed.
        const auto bestNs = [&](const QString &sender) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer t;
                t.start();
                ILiveFakeHub::paintFrame(sender, i, 0, 1920, 1080, rgb.data());
                best = std::min(best, t.nsecsElapsed());
            }
            return best;
        };
        const qint64 longName = bestNs(QString::fromLatin1(id));
        const qint64 shortName = bestNs(QStringLiteral("clerk"));
        QVERIFY2(longName < kTimesShortName * shortName,
                 qPrintable(QStringLiteral("%1 ms, %2 ms for a short name").arg(longName / 1e6).arg(shortName / 1e6)));
    }

    // A painted frame is the pattern at every pixel, the white corner
    // included, whatever its size: smaller than the corner, as tall as it,
    // one pixel wide, an odd width.
    void paintedFrameIsThePatternAtEveryPixel_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rotation");
        QTest::newRow("smaller than the corner") << 7 << 5 << 0;
        QTest::newRow("as tall as the corner") << 40 << 16 << 1;
        QTest::newRow("a row past the corner") << 33 << 17 << 2;
        QTest::newRow("one pixel wide") << 1 << 50 << 3;
        // A row of 641 pixels is 1923 bytes, not a multiple of four, so any rounding of the row
        // length would shift the rows after the first.
        QTest::newRow("odd width, many rows") << 641 << 483 << 1;
    }
    void paintedFrameIsThePatternAtEveryPixel()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, rotation);
        const QString sender = QStringLiteral("painter");
        // Filled with 0x5a beforehand, so a pixel that paintFrame skips keeps that value and
        // differs from the pattern. The sizes are widened before multiplying.
        std::vector<std::uint8_t> rgb(size_t(width) * size_t(height) * 3, 0x5a);
        ILiveFakeHub::paintFrame(sender, 300, rotation, width, height, rgb.data());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t expected[3];
                ILiveFakeHub::framePixel(sender, 300, rotation, x, y, expected);
                // Rows follow each other directly: at width 33, pixel 2, 1 starts at byte (33 + 2)
                // * 3 = 105.
                const std::uint8_t *got = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
                QVERIFY2(std::equal(expected, expected + 3, got),
                         qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
        }
    }

    // The pictures of open cameras are held for all members together up to
    // a bound, counted as they would be made: a camera whose picture does not
    // fit fails to open, a format past the bound is refused and left as it
    // was, and what one member gives up another may take.
    void cameraPicturesAreHeldUpToABound()
    {
        ILiveFakeHub hub;
        // The pictures are held, not made: the cameras' frames never come.
        hub.setFramePeriodMs(24 * 3600 * 1000);
        const int width = 4096, height = 2730;
        // 4096 * 2730 * 3 = 33,546,240 bytes, multiplied in 64 bits. Dividing the bound by it
        // gives the number of such pictures that fit at once.
        const qint64 largest = qint64(width) * height * 3;
        const int fit = int(ILiveHubLimits::kMaxPictureBytes / largest);
        QVERIFY(fit >= 3);
        // Returns the code of the newest device report, or -1 if none came. Waiting for the list
        // to grow keeps an earlier report from being taken for this one.
        const auto open = [](Member &m) {
            const int before = m.deviceOps.size();
            m.client.openCamera("cam-0");
            return waitFor([&] { return m.deviceOps.size() > before; }, 10000) ? m.deviceOps.last().second : -1;
        };
        // Holds pointers so that a growing vector does not move the members, whose addresses their
        // clients' callbacks use.
        std::vector<std::unique_ptr<Member>> holders;
        for (int i = 0; i < fit; ++i) {
            holders.push_back(std::make_unique<Member>(&hub));
            // The holders neither log in nor enter a room, yet their pictures count: opening the
            // camera is enough to take up part of the bound.
            QVERIFY(holders.back()->client.setCameraFormat(width, height, 0));
            QCOMPARE(open(*holders.back()), 0);
        }

        Member late(&hub);
        // The programs' own picture does not fit in what the holders leave.
        QCOMPARE(open(late), int(ILiveFakeHub::PicturesFull));
        // A refused opening must leave the camera closed, not open without a picture.
        QVERIFY(!late.client.cameraOpen());
        // The format is weighed against what is left even while the camera is closed.
        QVERIFY(!late.client.setCameraFormat(width, height, 0));
        QVERIFY(!late.client.setCameraFormat(-1, 480, 0));
        // The byte count of this size, about 1.4e19, does not fit in a signed 64-bit number, so
        // the check must refuse it without letting the product wrap to something small.
        QVERIFY(!late.client.setCameraFormat(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0));
        // What is left, to the byte, and not one picture row more.
        const qint64 left = ILiveHubLimits::kMaxPictureBytes - fit * largest;
        // At a width of 1 each row costs 3 bytes, so left / 3 rows are the most that fit and one
        // more goes past the bound.
        QVERIFY(!late.client.setCameraFormat(1, int(left / 3) + 1, 0));
        QVERIFY(late.client.setCameraFormat(1, int(left / 3), 0));
        QCOMPARE(open(late), 0);
        // A holder asking again for the picture it holds is not counted twice.
        QVERIFY(holders.front()->client.setCameraFormat(width, height, 1));

        holders.front()->client.closeCamera();
        // Two reports for this holder, its opening and its closing. Only after the second is its
        // share counted as free.
        QVERIFY(waitFor([&] { return holders.front()->deviceOps.size() == 2; }, 10000));
        // Replaces the small picture that late already holds, taking the share just given up; that
        // leaves too little for the former holder in the next two checks.
        QVERIFY(late.client.setCameraFormat(width, height, 0));
        QVERIFY(!holders.front()->client.setCameraFormat(width, height, 0));
        // The refused format left the holder's earlier one in place, which is just as large, so
        // opening fails as well.
        QCOMPARE(open(*holders.front()), int(ILiveFakeHub::PicturesFull));
    }

    // A member's picture goes with its camera: the hub holds none for a
    // camera that closed or left the room, and holds a smaller picture in
    // less.
    void pictureGoesWithItsCamera_data()
    {
        QTest::addColumn<QString>("step");
        // Bytes of made pictures that the hub should end up holding. The smaller picture is 64 *
        // 48 * 3 = 9216, down from 57,600.
        QTest::addColumn<qint64>("held");
        QTest::newRow("camera closed") << "close" << qint64(0);
        QTest::newRow("room left") << "quit" << qint64(0);
        QTest::newRow("room dropped") << "drop" << qint64(0);
        QTest::newRow("smaller picture") << "smaller" << qint64(64 * 48 * 3);
    }
    void pictureGoesWithItsCamera()
    {
        QFETCH(QString, step);
        QFETCH(qint64, held);
        ILiveFakeHub hub;
        hub.setFramePeriodMs(10);
        Member host(&hub), guest(&hub);
        QVERIFY(host.login("anchor") && guest.login("clerk"));
        host.client.createRoom(host.option(11, "LiveMaster"), &Member::onOk, &Member::onErr, &host);
        guest.client.joinRoom(guest.option(11, "LiveGuest"), &Member::onOk, &Member::onErr, &guest);
        QVERIFY(waitFor([&] { return host.ok == 2 && guest.ok == 2; }, 10000));
        QVERIFY(host.client.setCameraFormat(160, 120, 0));
        host.client.openCamera("cam-0");
        QVERIFY(waitFor([&] { return !guest.frames.isEmpty(); }, 10000));
        // Confirms that there is a picture to lose; without it the rows expecting 0 could pass on
        // a hub that never held one.
        QCOMPARE(hub.pictureBytes(), qint64(160 * 120 * 3));

        if (step == "close")
            host.client.closeCamera();
        else if (step == "quit")
            host.client.quitRoom(&Member::onOk, &Member::onErr, &host);
        else if (step == "drop")
            hub.disconnectRoom(11, 3, "dropped");
        else
            QVERIFY(host.client.setCameraFormat(64, 48, 0));
        // The hub may drop or replace the picture some time after the call, so the figure is
        // polled, and the last one is printed on failure.
        QVERIFY2(waitFor([&] { return hub.pictureBytes() == held; }, 10000), qPrintable(QString::number(hub.pictureBytes())));
    }

    // A picture no one in the room takes is not made: a member alone with its
    // camera open costs the hub no picture until someone joins it.
    void pictureNoOneTakesIsNotMade()
    {
        ILiveFakeHub hub;
        hub.setFramePeriodMs(10);
        Member alone(&hub), sender(&hub), watcher(&hub), joiner(&hub);
        QVERIFY(alone.login("alone") && sender.login("sender") && watcher.login("watcher") && joiner.login("joiner"));
        // Two separate rooms: 12 holds only the member with no one to watch it, 13 a sender and
        // its watcher.
        alone.client.createRoom(alone.option(12, "LiveMaster"), &Member::onOk, &Member::onErr, &alone);
        sender.client.createRoom(sender.option(13, "LiveMaster"), &Member::onOk, &Member::onErr, &sender);
        watcher.client.joinRoom(watcher.option(13, "LiveGuest"), &Member::onOk, &Member::onErr, &watcher);
        QVERIFY(waitFor([&] { return alone.ok == 2 && sender.ok == 2 && watcher.ok == 2; }, 10000));
        QVERIFY(alone.client.setCameraFormat(160, 120, 0));
        QVERIFY(sender.client.setCameraFormat(64, 48, 0));
        alone.client.openCamera("cam-0");
        sender.client.openCamera("cam-0");
        // The watcher's frames show the hub at work with both cameras open.
        QVERIFY(waitFor([&] { return watcher.frames.size() >= 2; }, 10000));
        // Only the sender's 9216 bytes are held; the lone member's 57,600 would show here if its
        // picture had been made.
        QCOMPARE(hub.pictureBytes(), qint64(64 * 48 * 3));

        joiner.client.joinRoom(joiner.option(12, "LiveGuest"), &Member::onOk, &Member::onErr, &joiner);
        QVERIFY(waitFor([&] { return !joiner.frames.isEmpty(); }, 10000));
        QCOMPARE(QString::fromStdString(joiner.frames.at(0).identifier), QStringLiteral("alone"));
        // Once someone joins room 12, both pictures are held: 9216 + 57,600 = 66,816 bytes.
        QCOMPARE(hub.pictureBytes(), qint64(64 * 48 * 3 + 160 * 120 * 3));
    }

    void scriptedFailures()
    {
        ILiveFakeHub hub;
        Member a(&hub);
        QVERIFY(a.login("a"));
        // Arms one failure for the next call of that name. It is used up by that call, so the same
        // join afterwards meets the hub's real answer.
        hub.failNext("joinRoom", 10004, "busy");
        a.client.joinRoom(a.option(1, "LiveGuest"), &Member::onOk, &Member::onErr, &a);
        QVERIFY(waitFor([&] { return a.errors.size() == 1; }, 10000));
        QCOMPARE(a.errors.at(0), (QPair<int, QString>{10004, "busy"}));
        // The room does not exist either.
        a.client.joinRoom(a.option(1, "LiveGuest"), &Member::onOk, &Member::onErr, &a);
        QVERIFY(waitFor([&] { return a.errors.size() == 2; }, 10000));
        QCOMPARE(a.errors.at(1).first, int(ILiveFakeHub::RoomMissing));

        hub.failNext("getMicList", 5, "no mic");
        std::vector<Device> mics;
        // This call answers at once, so the scripted code comes back as its return value and not
        // through a callback. The second call succeeds.
        QCOMPARE(a.client.getMicList(mics), 5);
        QCOMPARE(a.client.getMicList(mics), 0);
        QCOMPARE(int(mics.size()), 1);
    }

    void offlineAndDisconnected()
    {
        ILiveFakeHub hub;
        Member first(&hub), second(&hub);
        // Set before the callback is registered, since onOffline follows this pointer without
        // checking it.
        offlineTarget = &first;
        first.client.setForceOfflineCallback(&onOffline);
        QVERIFY(first.login("same"));
        first.client.createRoom(first.option(9, "LiveMaster"), &Member::onOk, &Member::onErr, &first);
        QVERIFY(waitFor([&] { return first.ok == 2; }, 10000));
        // A second login under the same identifier succeeds and pushes the first client offline.
        QVERIFY(second.login("same"));
        QVERIFY(waitFor([&] { return first.offline == 1; }, 10000));
        // The first member was alone in its room, so forcing it out also ends the room.
        QVERIFY(hub.rooms().isEmpty());

        Member host(&hub);
        QVERIFY(host.login("h"));
        host.client.createRoom(host.option(10, "LiveMaster"), &Member::onOk, &Member::onErr, &host);
        QVERIFY(waitFor([&] { return host.ok == 2; }, 10000));
        hub.disconnectRoom(10, 3, "dropped");
        QVERIFY(waitFor([&] { return host.disconnected == 1; }, 10000));
        // After the disconnect the client reports room 0, meaning that it is in none.
        QCOMPARE(host.client.room(), 0u);
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in this source file and
// not in a header.
LY_TEST_MAIN(TestKTILiveFakeHub)

#include "tst_KTILiveFakeHub.moc"
