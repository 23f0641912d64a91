#pragma once

#include <QImage>
#include <QWidget>

// Lies over the local video area and paints the latest picture of the host
// window's area over all of it; with no picture it paints nothing and the
// area below shows through.
class HostPreview : public QWidget
{
    Q_OBJECT
public:
    explicit HostPreview(QWidget *area);
    void setPicture(const QImage &picture);
    QImage picture() const { return m_picture; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
