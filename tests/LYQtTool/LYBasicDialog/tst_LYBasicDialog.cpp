/*
 * Drives a frameless dialog with synthetic mouse events and checks the geometry, cursor shape and
 * activation signals that result. The dialog has two modes, switched by setAutoSize(): in the
 * starting mode a left press anywhere drags the whole window, while in the other the border
 * resizes and the inside moves. The tests that use the mouse get a freshly shown dialog at a known
 * place from showDialog(), send it presses, moves and releases through the small helpers, then
 * compare geometry() with a rectangle worked out by hand. Qt Test runs cleanup() after each data
 * row, so no row inherits a half-finished drag.
 */
#include "LYBasicDialog.h"
#include "LYTestMain.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPolygon>
#include <QSignalSpy>
#include <memory>

namespace {

// The last pixel inside is local (299, 199). The rows below choose their points against this size,
// so changing it means reworking them and the expected rectangles.
const QRect kStart(100, 100, 300, 200);

// Mouse events are built by hand and delivered straight to the dialog, so the
// test decides exactly which buttons are held.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local position is worked out at sending time, so it stays in step with the global one
    // even after an earlier event has moved the window. The buttons argument is the state after
    // the event: a press includes its own button, a release leaves it out.
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    // sendEvent() runs the handler before it returns, so a test can compare the geometry on the
    // next line without waiting.
    QApplication::sendEvent(w, &e);
}

// Gives the row a value whose type is exactly QPolygon, as the column declares; a bare braced list
// cannot be streamed with <<.
QPolygon path(std::initializer_list<QPoint> points)
{
    return QPolygon(QVector<QPoint>(points));
}

void hover(QWidget *w, const QPoint &local)
{
    sendMouse(w, QEvent::MouseMove, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton);
}

void pressLeft(QWidget *w, const QPoint &global)
{
    sendMouse(w, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
}

void releaseLeft(QWidget *w, const QPoint &global)
{
    sendMouse(w, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton);
}

// Resizing follows the system cursor, so the cursor is put there first.
void dragCursorTo(QWidget *w, const QPoint &global)
{
    // Sending the event alone would not do, as the resize reads the real cursor position and not
    // the one in the event.
    QCursor::setPos(global);
    sendMouse(w, QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton);
}

} // namespace

// Holds at most one shown dialog at a time; the tests that need no mouse input make their own on
// the stack instead.
class TestLYBasicDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<LYBasicDialog> dialog;

    // Returns a pointer that the member still owns, good until the next call or cleanup(). It is
    // null if the window is not exposed in time, so callers check it before use. The default
    // limits leave the size unrestricted.
    LYBasicDialog *showDialog(const QRect &geometry = kStart, const QSize &minSize = QSize(0, 0),
                              const QSize &maxSize = QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
    {
        dialog.reset(new LYBasicDialog);
        // The limits go in before the geometry because setGeometry() is bounded by them.
        dialog->setMinimumSize(minSize);
        dialog->setMaximumSize(maxSize);
        dialog->setGeometry(geometry);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get()))
            return nullptr;
        // Let the platform's own geometry and cursor notices settle first.
        QCoreApplication::processEvents();
        // Set again because the window system may have placed or sized the window its own way
        // while showing it, and the tests compare exact coordinates.
        dialog->setGeometry(geometry);
        return dialog.get();
    }

private slots:
    // Runs even when a failed check has left the test early, so the window is closed before the
    // next row.
    void cleanup() { dialog.reset(); }

    void isFramelessDialog()
    {
        LYBasicDialog d;
        QCOMPARE(d.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
        // Without tracking, Qt delivers moves only while a button is held, so hovering over the
        // border could not change the cursor. Turning resizing on enables tracking, and turning it
        // off again leaves it enabled.
        QVERIFY(!d.hasMouseTracking());
        d.setAutoSize(true);
        QVERIFY(d.hasMouseTracking());
        QCOMPARE(d.sizePolicy(), QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
        d.setAutoSize(false);
        QVERIFY(d.hasMouseTracking());
        QCOMPARE(d.sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    }

    // The press must have the left button and nothing else held, while later moves only need left
    // among the buttons held: L then L|R drags, but L|R at the press does not. The border rows
    // show that this mode has no resize strip.
    void drag_data()
    {
        QTest::addColumn<QPoint>("pressLocal");
        QTest::addColumn<int>("pressButton");
        QTest::addColumn<int>("pressButtons");
        QTest::addColumn<int>("moveButtons");
        QTest::addColumn<bool>("releaseFirst");
        QTest::addColumn<bool>("moves");

        // Plain ints, so that L | R is an int too and matches the column type; drag() casts them
        // back to Qt's types.
        const int L = Qt::LeftButton, R = Qt::RightButton, M = Qt::MiddleButton;
        QTest::newRow("left drag") << QPoint(150, 100) << L << L << L << false << true;
        QTest::newRow("left then right held too") << QPoint(150, 100) << L << L << (L | R) << false << true;
        QTest::newRow("press on the border drags") << QPoint(0, 0) << L << L << L << false << true;
        QTest::newRow("press on the right border drags") << QPoint(299, 100) << L << L << L << false << true;
        QTest::newRow("left and right at press") << QPoint(150, 100) << L << (L | R) << L << false << false;
        QTest::newRow("right press") << QPoint(150, 100) << R << R << (L | R) << false << false;
        QTest::newRow("middle press") << QPoint(150, 100) << M << M << L << false << false;
        QTest::newRow("left let go while moving") << QPoint(150, 100) << L << L << R << false << false;
        QTest::newRow("after release") << QPoint(150, 100) << L << L << L << true << false;
    }

    void drag()
    {
        QFETCH(QPoint, pressLocal);
        QFETCH(int, pressButton);
        QFETCH(int, pressButtons);
        QFETCH(int, moveButtons);
        QFETCH(bool, releaseFirst);
        QFETCH(bool, moves);

        LYBasicDialog *d = showDialog();
        QVERIFY(d);
        // Taken before any move, since mapToGlobal() gives another answer once the window has
        // shifted.
        const QPoint start = d->mapToGlobal(pressLocal);
        sendMouse(d, QEvent::MouseButtonPress, start, Qt::MouseButton(pressButton), Qt::MouseButtons(pressButtons));
        if (releaseFirst)
            sendMouse(d, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
        // Two moves show that the window keeps its distance from the press point instead of adding
        // up offsets: after 2 * delta = (74, -42) the corner goes from (100, 100) to (174, 58),
        // not further.
        const QPoint delta(37, -21);
        sendMouse(d, QEvent::MouseMove, start + delta, Qt::NoButton, Qt::MouseButtons(moveButtons));
        sendMouse(d, QEvent::MouseMove, start + 2 * delta, Qt::NoButton, Qt::MouseButtons(moveButtons));

        const QRect expected = moves ? kStart.translated(2 * delta) : kStart;
        QCOMPARE(d->geometry(), expected);
        QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);

        // Any release ends the drag.
        sendMouse(d, QEvent::MouseButtonRelease, start, Qt::RightButton, Qt::LeftButton);
        sendMouse(d, QEvent::MouseMove, start + 3 * delta, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(d->geometry(), expected);
    }

    // The strips are the pixels strictly closer than five to an edge: in a 300 wide window x = 4
    // would be left and x = 296 is right, while x = 5 and x = 295 give the arrow. The corners are
    // not symmetrical: (295, 198) counts as bottom-right, yet (5, 198) is neither bottom-left nor
    // bottom.
    void hoverCursor_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<int>("shape");

        const QSize s(300, 200);
        QTest::newRow("right") << s << QPoint(298, 100) << int(Qt::SizeHorCursor);
        QTest::newRow("right, first pixel in") << s << QPoint(296, 100) << int(Qt::SizeHorCursor);
        QTest::newRow("left") << s << QPoint(0, 100) << int(Qt::SizeHorCursor);
        QTest::newRow("bottom") << s << QPoint(150, 199) << int(Qt::SizeVerCursor);
        QTest::newRow("top") << s << QPoint(150, 4) << int(Qt::SizeVerCursor);
        QTest::newRow("top-right") << s << QPoint(299, 0) << int(Qt::SizeBDiagCursor);
        QTest::newRow("top-left") << s << QPoint(1, 1) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right") << s << QPoint(298, 198) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-left") << s << QPoint(1, 198) << int(Qt::SizeBDiagCursor);
        QTest::newRow("inside") << s << QPoint(150, 100) << int(Qt::ArrowCursor);
        QTest::newRow("on right boundary") << s << QPoint(295, 100) << int(Qt::ArrowCursor);
        QTest::newRow("on left boundary") << s << QPoint(5, 100) << int(Qt::ArrowCursor);
        QTest::newRow("on top boundary") << s << QPoint(150, 5) << int(Qt::ArrowCursor);
        QTest::newRow("on bottom boundary") << s << QPoint(150, 195) << int(Qt::ArrowCursor);
        QTest::newRow("bottom strip at the right boundary") << s << QPoint(295, 198) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom strip at the left boundary") << s << QPoint(5, 198) << int(Qt::ArrowCursor);
        QTest::newRow("corner rows, top at left boundary") << s << QPoint(5, 2) << int(Qt::ArrowCursor);

        // Narrower than twice the border: the first matching rule decides.
        const QSize tiny(8, 8);
        QTest::newRow("tiny: top-right wins") << tiny << QPoint(4, 4) << int(Qt::SizeBDiagCursor);
        QTest::newRow("tiny: top-left") << tiny << QPoint(1, 1) << int(Qt::SizeFDiagCursor);
        QTest::newRow("tiny: bottom-right") << tiny << QPoint(7, 7) << int(Qt::SizeFDiagCursor);
        QTest::newRow("tiny: bottom-left") << tiny << QPoint(2, 6) << int(Qt::SizeBDiagCursor);
        QTest::newRow("tiny: none") << tiny << QPoint(5, 6) << int(Qt::ArrowCursor);
    }

    void hoverCursor()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, local);
        QFETCH(int, shape);

        LYBasicDialog *d = showDialog(QRect(kStart.topLeft(), size));
        QVERIFY(d);
        // Makes sure the platform really granted the size, the 8 by 8 one above all, as the
        // expected shapes depend on it.
        QCOMPARE(d->size(), size);
        d->setAutoSize(true);
        hover(d, local);
        QCOMPARE(int(d->cursor().shape()), shape);
        QCOMPARE(d->geometry(), QRect(kStart.topLeft(), size));

        // A release puts the arrow back.
        sendMouse(d, QEvent::MouseButtonRelease, d->mapToGlobal(local), Qt::RightButton, Qt::NoButton);
        QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);
    }

    void noResizeInDragMode()
    {
        LYBasicDialog *d = showDialog();
        QVERIFY(d);
        // On and then off leaves mouse tracking enabled, so the hover below does reach the dialog,
        // and the arrow comes from the mode and not from a lack of events.
        d->setAutoSize(true);
        d->setAutoSize(false);
        hover(d, QPoint(298, 100));
        QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);
        const QPoint start = d->mapToGlobal(QPoint(298, 100));
        pressLeft(d, start);
        dragCursorTo(d, start + QPoint(50, 0));
        // The press is in what would be the right resize strip, yet the dialog moves by 50 and
        // keeps its width of 300.
        QCOMPARE(d->geometry(), kStart.translated(50, 0));
        releaseLeft(d, start + QPoint(50, 0));
    }

    // Each row: optional limits, the point hovered (and pressed) in window
    // coordinates, the cursor positions dragged to in turn, the geometry after.
    void resize_data()
    {
        QTest::addColumn<QSize>("minSize");
        QTest::addColumn<QSize>("maxSize");
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QPolygon>("path");
        QTest::addColumn<QRect>("expected");

        const QSize noMin(0, 0);
        const QSize noMax(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // kStart is (100,100) 300x200: right edge at 400, bottom at 300.
        QTest::newRow("right") << noMin << noMax << QPoint(298, 100) << path({QPoint(450, 160)})
                               << QRect(100, 100, 350, 200);
        QTest::newRow("left") << noMin << noMax << QPoint(1, 100) << path({QPoint(80, 160)})
                              << QRect(80, 100, 320, 200);
        QTest::newRow("bottom") << noMin << noMax << QPoint(150, 198) << path({QPoint(170, 350)})
                                << QRect(100, 100, 300, 250);
        QTest::newRow("top") << noMin << noMax << QPoint(150, 1) << path({QPoint(170, 90)})
                             << QRect(100, 90, 300, 210);
        QTest::newRow("top-right") << noMin << noMax << QPoint(298, 1) << path({QPoint(450, 90)})
                                   << QRect(100, 90, 350, 210);
        QTest::newRow("top-left") << noMin << noMax << QPoint(1, 1) << path({QPoint(80, 90)})
                                  << QRect(80, 90, 320, 210);
        QTest::newRow("bottom-right") << noMin << noMax << QPoint(298, 198) << path({QPoint(450, 350)})
                                      << QRect(100, 100, 350, 250);
        QTest::newRow("bottom-left") << noMin << noMax << QPoint(1, 198) << path({QPoint(80, 350)})
                                     << QRect(80, 100, 320, 250);
        QTest::newRow("shrink by right and back") << noMin << noMax << QPoint(298, 100)
                                                  << path({QPoint(250, 0), QPoint(420, 0)})
                                                  << QRect(100, 100, 320, 200);
        // A press exactly five pixels in grabs no edge, and it does not move the dialog either.
        QTest::newRow("press on a boundary: no edge") << noMin << noMax << QPoint(5, 100)
                                                      << path({QPoint(20, 20)}) << kStart;

        // A single edge refuses a step beyond a limit and keeps the last size accepted, without
        // clamping. Here 480 gives 380, then 550 would give 450, over 400, so the width stays 380.
        // Each of these rows therefore needs a first step within the limits and a second beyond
        // them.
        QTest::newRow("right stops at max width") << noMin << QSize(400, QWIDGETSIZE_MAX) << QPoint(298, 100)
                                                  << path({QPoint(480, 0), QPoint(550, 0)})
                                                  << QRect(100, 100, 380, 200);
        QTest::newRow("right stops at min width") << QSize(150, 0) << noMax << QPoint(298, 100)
                                                  << path({QPoint(300, 0), QPoint(220, 0)})
                                                  << QRect(100, 100, 200, 200);
        QTest::newRow("left stops at min width") << QSize(150, 0) << noMax << QPoint(1, 100)
                                                 << path({QPoint(200, 0), QPoint(300, 0)})
                                                 << QRect(200, 100, 200, 200);
        QTest::newRow("top stops at min height") << QSize(0, 150) << noMax << QPoint(150, 1)
                                                 << path({QPoint(0, 130), QPoint(0, 200)})
                                                 << QRect(100, 130, 300, 170);
        QTest::newRow("bottom stops at max height") << noMin << QSize(QWIDGETSIZE_MAX, 250) << QPoint(150, 198)
                                                    << path({QPoint(0, 340), QPoint(0, 400)})
                                                    << QRect(100, 100, 300, 240);
        // Corners clamp to the limit, unlike single edges, and the opposite corner stays put. A
        // cursor at x = -50 asks for a width of 450, gets 400, and so the left edge lands at 400 -
        // 400 = 0; the height of 300 - 90 = 210 is within limits and follows the cursor.
        QTest::newRow("top-left clamps to max width") << noMin << QSize(400, QWIDGETSIZE_MAX) << QPoint(1, 1)
                                                      << path({QPoint(-50, 90)}) << QRect(0, 90, 400, 210);
        // The cursor asks for 100 by 50 and gets 150 by 120. With the bottom-right corner fixed at
        // (400, 300), the origin becomes (250, 180), not the cursor position.
        QTest::newRow("top-left clamps to min size") << QSize(150, 120) << noMax << QPoint(1, 1)
                                                     << path({QPoint(300, 250)}) << QRect(250, 180, 150, 120);
        QTest::newRow("top-left clamps to max height") << noMin << QSize(QWIDGETSIZE_MAX, 250) << QPoint(1, 1)
                                                       << path({QPoint(80, 0)}) << QRect(80, 50, 320, 250);
        QTest::newRow("top-right clamps to max height") << noMin << QSize(QWIDGETSIZE_MAX, 250) << QPoint(298, 1)
                                                        << path({QPoint(450, 20)}) << QRect(100, 50, 350, 250);
        QTest::newRow("top-right clamps to min height") << QSize(0, 150) << noMax << QPoint(298, 1)
                                                        << path({QPoint(450, 200)}) << QRect(100, 150, 350, 150);
        QTest::newRow("bottom-left clamps to max width") << noMin << QSize(400, QWIDGETSIZE_MAX) << QPoint(1, 198)
                                                         << path({QPoint(-50, 350)}) << QRect(0, 100, 400, 250);
    }

    void resize()
    {
        QFETCH(QSize, minSize);
        QFETCH(QSize, maxSize);
        QFETCH(QPoint, grab);
        // This local polygon hides the path() helper for the rest of the function.
        QFETCH(QPolygon, path);
        QFETCH(QRect, expected);

        LYBasicDialog *d = showDialog(kStart, minSize, maxSize);
        QVERIFY(d);
        QCOMPARE(d->geometry(), kStart);
        d->setAutoSize(true);

        // Hovers before pressing, as a real pointer reaches the border before the button goes
        // down.
        hover(d, grab);
        const QPoint pressAt = d->mapToGlobal(grab);
        pressLeft(d, pressAt);
        for (const QPoint &c : path)
            dragCursorTo(d, c);
        QCOMPARE(d->geometry(), expected);

        // After the release, moving with the button still held resizes no more.
        releaseLeft(d, path.last());
        QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);
        // The event still claims the left button is held, so only the release already seen can
        // keep the size from changing.
        dragCursorTo(d, path.last() + QPoint(30, 30));
        QCOMPARE(d->geometry(), expected);
    }

    void resizeEndsOnAnyRelease()
    {
        LYBasicDialog *d = showDialog();
        QVERIFY(d);
        d->setAutoSize(true);
        hover(d, QPoint(298, 100));
        pressLeft(d, d->mapToGlobal(QPoint(298, 100)));
        dragCursorTo(d, QPoint(450, 150));
        // The right button is released while left stays held. The resize ends all the same, so the
        // later cursor at 500 leaves the width at 350.
        sendMouse(d, QEvent::MouseButtonRelease, QPoint(450, 150), Qt::RightButton, Qt::LeftButton);
        dragCursorTo(d, QPoint(500, 150));
        QCOMPARE(d->geometry(), QRect(100, 100, 350, 200));
    }

    // The area that moves the dialog starts six pixels in, counted from the outermost pixel: x = 6
    // and x = 293 move it, x = 5 does not. As x = 5 is outside the resize strip too, a press there
    // does nothing.
    void moveInResizeMode_data()
    {
        QTest::addColumn<QPoint>("pressLocal");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");

        QTest::newRow("centre") << QPoint(150, 100) << int(Qt::LeftButton) << true;
        QTest::newRow("six from left and top") << QPoint(6, 6) << int(Qt::LeftButton) << true;
        QTest::newRow("six from right and bottom") << QPoint(293, 193) << int(Qt::LeftButton) << true;
        QTest::newRow("five from left: no move") << QPoint(5, 100) << int(Qt::LeftButton) << false;
        QTest::newRow("five from bottom: no move") << QPoint(150, 194) << int(Qt::LeftButton) << false;
        QTest::newRow("right button") << QPoint(150, 100) << int(Qt::RightButton) << false;
    }

    void moveInResizeMode()
    {
        QFETCH(QPoint, pressLocal);
        QFETCH(int, button);
        QFETCH(bool, moves);

        LYBasicDialog *d = showDialog();
        QVERIFY(d);
        d->setAutoSize(true);
        hover(d, pressLocal);
        const QPoint start = d->mapToGlobal(pressLocal);
        sendMouse(d, QEvent::MouseButtonPress, start, Qt::MouseButton(button), Qt::MouseButton(button));
        const QPoint delta(20, 30);
        // The move reports left as held even in the right button row, so that row shows that the
        // button pressed decides, not the one held later.
        dragCursorTo(d, start + delta);
        QCOMPARE(d->geometry(), moves ? kStart.translated(delta) : kStart);

        // Only the left button's release ends the move.
        sendMouse(d, QEvent::MouseButtonRelease, start + delta, Qt::RightButton, Qt::LeftButton);
        dragCursorTo(d, start + 2 * delta);
        QCOMPARE(d->geometry(), moves ? kStart.translated(2 * delta) : kStart);
        releaseLeft(d, start + 2 * delta);
        dragCursorTo(d, start + 3 * delta);
        QCOMPARE(d->geometry(), moves ? kStart.translated(2 * delta) : kStart);
    }

    void activationReachesSubclasses()
    {
        LYBasicDialog a;
        LYBasicDialog b;
        a.setGeometry(100, 100, 100, 100);
        b.setGeometry(300, 100, 100, 100);
        // The spies are attached before either dialog is shown, so the first activation is
        // recorded too.
        QSignalSpy spyA(&a, &LYBasicDialog::ncActive);
        QSignalSpy spyB(&b, &LYBasicDialog::ncActive);

        a.show();
        a.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(a.isActiveWindow(), 10000);
        // Activation comes from the window system some time later, hence the polling. The
        // isEmpty() test goes first because last() must not be called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(!spyA.isEmpty() && spyA.last().at(0).toBool(), 10000);
        QVERIFY(spyB.isEmpty());

        b.show();
        b.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(b.isActiveWindow(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!spyB.isEmpty() && spyB.last().at(0).toBool(), 10000);
        // Activating b must also tell a that it lost activation, with false as the signal's
        // argument. The spy on a is known to hold an entry by now, so last() needs no guard.
        QTRY_VERIFY_WITH_TIMEOUT(!spyA.last().at(0).toBool(), 10000);
    }
};

LY_TEST_MAIN(TestLYBasicDialog)
#include "tst_LYBasicDialog.moc"
