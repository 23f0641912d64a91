/*
 * Turns each incoming frame into a repaint, and moves the widget between its parent and a window
 * of its own. doRender() keeps the frame's picture and schedules an update; paintEvent() later
 * draws whatever picture is then the latest. enterFullScreen() records the parent and geometry
 * that leaveFullScreen() puts back, and suspend() and resume() switch that same recorded parent
 * off and on. A double-click moves nothing by itself; it only emits a signal.
 */
#include "VideoRender.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// Q_INIT_RESOURCE must be used outside any namespace; the resources live in
// a static library, so nothing registers them by itself.
static void initSharedResources()
{
    Q_INIT_RESOURCE(KTLotteryShared);
}

VideoRender::Options VideoRender::consoleOptions(std::function<QString()> username)
{
    Options o;
    o.fullScreenOperations = true;
    if (username)
        o.ownIdentifier = [username = std::move(username)] { return username().toUtf8(); };
    return o;
}

VideoRender::VideoRender(QWidget *parent, Qt::WindowFlags flags, const Options &options)
    : QWidget(parent, flags), m_options(options), m_savedParent(parent)
{
    // The static runs the registration once, at the first render built, and before the style sheet
    // below names a ":/res" picture.
    static const bool resources = (initSharedResources(), true);
    Q_UNUSED(resources)
    setStyleSheet(QStringLiteral("background-image: url(:/res/Resources/render_back.png);"));
}

void VideoRender::doRender(const ilive::VideoFrame *frame)
{
    if (m_suspended || !frame || !m_picture.setFrame(*frame))
        return;
    // Set only after the picture was taken, so a refused frame changes neither and the two stay in
    // step.
    m_identifier = QByteArray(frame->identifier.data(), int(frame->identifier.size()));
    if (m_identifier.isEmpty() && m_options.ownIdentifier)
        m_identifier = m_options.ownIdentifier();
    update();
}

void VideoRender::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull() || width() <= 0 || height() <= 0) {
        // A QWidget subclass with its own paintEvent() has to draw its style sheet background
        // itself; without this the area would stay blank until the first frame.
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        return;
    }
    m_picture.paint(painter, rect());
}

void VideoRender::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (m_suspended)
        return;
    if (isFullScreen())
        emit exitFullScreen();
    else
        emit applyFullScreen(this);
}

void VideoRender::enterFullScreen()
{
    if (!m_options.fullScreenOperations || isFullScreen())
        return;
    // Both are read before setParent(), which changes them.
    m_savedParent = parentWidget();
    m_savedGeometry = geometry();
    setParent(nullptr, Qt::Window);
    showFullScreen();
}

void VideoRender::leaveFullScreen()
{
    if (!m_options.fullScreenOperations || !isFullScreen())
        return;
    // setParent() hides the widget, so showNormal() is needed at the end. If the old parent has
    // been destroyed meanwhile, the QPointer is null and the render stays a window.
    setParent(m_savedParent, m_savedParent ? Qt::Widget : Qt::Window);
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    setGeometry(m_savedGeometry);
    showNormal();
}

void VideoRender::suspend()
{
    if (!m_options.fullScreenOperations)
        return;
    m_suspended = true;
    if (m_savedParent)
        m_savedParent->setEnabled(false);
}

void VideoRender::resume()
{
    if (!m_options.fullScreenOperations)
        return;
    m_suspended = false;
    if (m_savedParent)
        m_savedParent->setEnabled(true);
}
