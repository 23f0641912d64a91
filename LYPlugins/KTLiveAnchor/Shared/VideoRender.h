#pragma once

#include "ILiveSdk.h"
#include "VideoPicture.h"

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

// How a render differs between the two programs.
struct VideoRenderOptions
{
    // enterFullScreen, leaveFullScreen, suspend and resume act; without it
    // they do nothing (the draw centre's renders).
    bool fullScreenOperations = false;
    // The identifier a frame without one is taken to come from, asked anew
    // for each such frame (the user may log in after the render is built).
    std::function<QByteArray()> ownIdentifier;
};

// Shows one member's video of the room: each frame turned upright, centred
// with black bars on the widget's aspect ratio and painted over the whole
// widget. A double-click asks the owner for full screen. The anchor console's
// renders also move themselves into and out of full screen (its room widget
// drives that) and name their own camera's frames after the console's user.
class VideoRender : public QWidget
{
    Q_OBJECT

public:
    using Options = VideoRenderOptions;
    // The anchor console's renders; username gives the room-service account
    // of the user logged in at the time.
    static Options consoleOptions(std::function<QString()> username);

    explicit VideoRender(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                         const Options &options = Options());

    // Shows frame; called from the owner's frame callback on the GUI thread.
    // Ignored while suspended, and for a frame that VideoPicture refuses
    // (which leaves the last picture standing).
    void doRender(const ilive::VideoFrame *frame);

    // The member whose video is shown.
    QByteArray identifier() const { return m_identifier; }
    bool isSuspended() const { return m_suspended; }
    const VideoPicture &picture() const { return m_picture; }

    void enterFullScreen();
    void leaveFullScreen();
    // While suspended frames and double-clicks are ignored, and the parent
    // (whatever holds the other renders) is disabled.
    void suspend();
    void resume();

signals:
    void applyFullScreen(VideoRender *pRender);
    void exitFullScreen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    Options m_options;
    VideoPicture m_picture;
    QByteArray m_identifier;
    QPointer<QWidget> m_savedParent;
    QRect m_savedGeometry;
    bool m_suspended = false;
};
