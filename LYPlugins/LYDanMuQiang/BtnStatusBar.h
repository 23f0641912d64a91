#pragma once

#include <QPoint>
#include <QPushButton>

// The handle at a wall's bottom edge: dragging it asks for a new height.
class BtnStatusBar : public QPushButton
{
    Q_OBJECT
public:
    explicit BtnStatusBar(QWidget *parent = nullptr);

signals:
    // The handle's top at the press plus the pointer's vertical travel.
    void changeHeight(int height);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_offset;
    bool m_dragging = false;
};
