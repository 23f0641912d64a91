#pragma once

#include "LYToolLibGlobal.h"

#include <QDialog>
#include <QPoint>
#include <QSize>

// Frameless dialog base of the deliverables' dialogs and windows. By default
// the user moves it by dragging anywhere with the left button; after
// setAutoSize(true) a border of borderWidth pixels resizes it instead.
class LYTOOLLIB_EXPORT LYBasicDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LYBasicDialog(QWidget *parent = nullptr);
    ~LYBasicDialog() override;

    // On: resize through the border (mouse tracking on, expanding size policy).
    // Off: back to dragging (fixed size policy; tracking is left as it is).
    void setAutoSize(bool on);

signals:
    // The window's caption was shown active (true) or inactive (false).
    void ncActive(bool active);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
    // Without the Windows caption message, activation changes stand in for it.
    void changeEvent(QEvent *event) override;

private:
    enum ResizeEdge {
        EdgeNone = 0,
        EdgeRight = 1,
        EdgeLeft = 2,
        EdgeBottom = 3,
        EdgeTop = 4,
        EdgeTopRight = 5,
        EdgeTopLeft = 6,
        EdgeBottomRight = 7,
        EdgeBottomLeft = 8,
    };

    void mouseMoveRect(const QPoint &localPos);
    void hoverEdge(const QPoint &localPos);
    void resizeByEdge();

    QPoint dragOffset;
    bool dragging = false;
    bool autoSize = false;
    int borderWidth = 5;
    int resizeEdge = EdgeNone;
    bool moving = false;
    bool resizing = false;
    QPoint pressGlobalPos;
    QPoint pressPos;
    QSize pressSize;
};
