/*
 * Makes a frameless dialog movable and resizable with the mouse, in one of two modes chosen by
 * autoSize. With it off, a left press stores the cursor's offset and later moves keep the window
 * under the cursor. With it on, a press within the border starts a move, while a press on the
 * border starts a resize along the edge that the last hover stored in resizeEdge. The position and
 * size at the press stay fixed during the drag, so corner drags have a still point to measure
 * from. Activation is passed on through ncActive, from the native caption message on Windows and
 * from change events elsewhere.
 */
#include "LYBasicDialog.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QRect>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

LYBasicDialog::LYBasicDialog(QWidget *parent)
    : QDialog(parent)
{
    // Without a frame, pos() and the top-left corner of geometry() are the same point. The move
    // and resize arithmetic mixes the two and would be off by the frame's size otherwise.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

LYBasicDialog::~LYBasicDialog() = default;

void LYBasicDialog::setAutoSize(bool on)
{
    autoSize = on;
    if (on) {
        // Hover must reach us without a button held, to show the edge cursors.
        setAttribute(Qt::WA_MouseTracking, true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

void LYBasicDialog::mousePressEvent(QMouseEvent *event)
{
    if (!autoSize) {
        if (event->buttons() == Qt::LeftButton) {
            // The cursor's distance from the window's corner: a press at 130,90 on a window at
            // 100,50 stores 30,40, and a move to 200,200 then puts the window at 170,160.
            dragOffset = event->globalPos() - pos();
            dragging = true;
        }
        return;
    }

    pressSize = size();
    resizing = false;
    setFocus(Qt::OtherFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    pressPos = pos();
    const QPoint local(event->globalX() - x(), event->globalY() - y());
    // The area that moves the window. With a width of 400 and a border of 5 it covers x from 6 to
    // 393; a press outside it counts as a resize.
    const QRect inner(borderWidth + 1, borderWidth + 1, width() - 2 * borderWidth - 2,
                      height() - 2 * borderWidth - 2);
    if (inner.contains(local)) {
        pressGlobalPos = event->globalPos();
        moving = true;
    } else {
        // The edge to drag is the one the last hover found.
        resizing = true;
    }
}

void LYBasicDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (!autoSize) {
        dragging = false;
        return;
    }
    resizeEdge = EdgeNone;
    setCursor(Qt::ArrowCursor);
    resizing = false;
    if (event->button() == Qt::LeftButton)
        moving = false;
}

void LYBasicDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (!autoSize) {
        if ((event->buttons() & Qt::LeftButton) && dragging)
            move(event->globalPos() - dragOffset);
        return;
    }
    mouseMoveRect(mapFromGlobal(event->globalPos()));
    if (moving)
        move(event->globalPos() + pressPos - pressGlobalPos);
}

void LYBasicDialog::paintEvent(QPaintEvent *)
{
}

bool LYBasicDialog::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(eventType)
    Q_UNUSED(result)
#ifdef Q_OS_WIN
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message == WM_NCACTIVATE)
        emit ncActive(msg->wParam != 0);
#else
    Q_UNUSED(message)
#endif
    // Never handled here: the message still gets its normal handling.
    return false;
}

void LYBasicDialog::changeEvent(QEvent *event)
{
#ifndef Q_OS_WIN
    // The event does not carry the new state, so the window is asked for it.
    if (event->type() == QEvent::ActivationChange)
        emit ncActive(isActiveWindow());
#endif
    QDialog::changeEvent(event);
}

void LYBasicDialog::mouseMoveRect(const QPoint &localPos)
{
    if (resizing)
        resizeByEdge();
    else
        hoverEdge(localPos);
}

void LYBasicDialog::hoverEdge(const QPoint &p)
{
    // The comparisons below are strict, and sides are tested before corners. With b 5, w 400 and h
    // 300, the point 398,150 is the right edge, 398,2 the top right corner and 395,150 no edge.
    const int b = borderWidth;
    const int w = width();
    const int h = height();
    const int px = p.x();
    const int py = p.y();
    const bool midY = b < py && py < h - b;
    const bool midX = b < px && px < w - b;

    // First rule that holds wins; on a window narrower than twice the border
    // several could.
    if (px > w - b && midY) {
        resizeEdge = EdgeRight;
        setCursor(Qt::SizeHorCursor);
    } else if (px < b && midY) {
        resizeEdge = EdgeLeft;
        setCursor(Qt::SizeHorCursor);
    } else if (py > h - b && midX) {
        resizeEdge = EdgeBottom;
        setCursor(Qt::SizeVerCursor);
    } else if (py < b && midX) {
        resizeEdge = EdgeTop;
        setCursor(Qt::SizeVerCursor);
    } else if (py < b && px > w - b) {
        resizeEdge = EdgeTopRight;
        setCursor(Qt::SizeBDiagCursor);
    } else if (py < b && px < b) {
        resizeEdge = EdgeTopLeft;
        setCursor(Qt::SizeFDiagCursor);
    } else if (px > b && py > h - b) {
        // The bottom rule has already taken the points with midX, so px is at least w - b here
        // although the test only asks for more than b.
        resizeEdge = EdgeBottomRight;
        setCursor(Qt::SizeFDiagCursor);
    } else if (px < b && py > h - b) {
        resizeEdge = EdgeBottomLeft;
        setCursor(Qt::SizeBDiagCursor);
    } else {
        resizeEdge = EdgeNone;
        setCursor(Qt::ArrowCursor);
    }
}

void LYBasicDialog::resizeByEdge()
{
    // In screen coordinates, like x(), y() and the values stored at the press.
    const QPoint c = QCursor::pos();
    const int minW = minimumWidth();
    const int maxW = maximumWidth();
    const int minH = minimumHeight();
    const int maxH = maximumHeight();
    const int pressRight = pressPos.x() + pressSize.width();
    const int pressBottom = pressPos.y() + pressSize.height();

    // Corners that move the left or top edge clamp to the limit and keep the
    // opposite edge where it was at the press.
    const auto clampLeft = [&](int &left, int &w) {
        // setGeometry limits a size by itself but not a position, so left has to be corrected
        // together with w or the window would slide. With pressRight 500 and minW 200, a cursor at
        // 350 asks for 150; the result is w 200 and left 300.
        if (pressRight - left >= maxW) {
            w = maxW;
            left = pressRight - maxW;
        }
        if (pressRight - left <= minW) {
            w = minW;
            left = pressRight - minW;
        }
    };
    const auto clampTop = [&](int &top, int &h) {
        if (h >= maxH) {
            h = maxH;
            top = pressBottom - maxH;
        }
        if (h <= minH) {
            h = minH;
            top = pressBottom - minH;
        }
    };

    switch (resizeEdge) {
    case EdgeRight: {
        // The edges refuse a size outside the limits: the window stops following.
        const int w = c.x() - x();
        if (w >= minW && w <= maxW)
            setGeometry(x(), y(), w, height());
        break;
    }
    case EdgeLeft: {
        // The right edge stays put: for a window at x 100 with width 400, a cursor at 150 gives w
        // 350 and the new left 150, so the right side remains at 500.
        const int w = x() + width() - c.x();
        if (w >= minW && w <= maxW)
            setGeometry(c.x(), y(), w, height());
        break;
    }
    case EdgeBottom: {
        const int h = c.y() - y();
        if (h >= minH && h <= maxH)
            setGeometry(x(), y(), width(), h);
        break;
    }
    case EdgeTop: {
        const int h = y() + height() - c.y();
        if (h >= minH && h <= maxH)
            setGeometry(x(), c.y(), width(), h);
        break;
    }
    case EdgeTopRight: {
        int top = c.y();
        int h = y() + height() - c.y();
        clampTop(top, h);
        setGeometry(pressPos.x(), top, c.x() - x(), h);
        break;
    }
    case EdgeTopLeft: {
        int left = c.x();
        int top = c.y();
        int w = pos().x() + width() - c.x();
        int h = pos().y() + height() - c.y();
        clampLeft(left, w);
        // The height's limits are measured from the press-time bottom, as the
        // width's are from the press-time right.
        if (pressBottom - top >= maxH) {
            h = maxH;
            top = pressBottom - maxH;
        }
        if (pressBottom - top <= minH) {
            h = minH;
            top = pressBottom - minH;
        }
        setGeometry(left, top, w, h);
        break;
    }
    case EdgeBottomRight:
        // No clamping is needed here: the top-left corner is fixed, and setGeometry keeps the size
        // within the minimum and maximum.
        setGeometry(pressPos.x(), pressPos.y(), c.x() - x(), c.y() - y());
        break;
    case EdgeBottomLeft: {
        int left = c.x();
        int w = x() + width() - c.x();
        clampLeft(left, w);
        setGeometry(left, pressPos.y(), w, c.y() - pressPos.y());
        break;
    }
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}
