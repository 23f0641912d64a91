#include "VideoPicture.h"

#include <QPainter>

namespace {

constexpr int kBytesPerPixel = 3;

inline QRgb pixelAt(const std::uint8_t *s)
{
    return qRgb(s[0], s[1], s[2]);
}

// D(x, y) of the upright image from S of the frame, per rotation code
// (quarter turns clockwise): 1 D(x, y) = S(y, H-1-x), 2 D(x, y) =
// S(W-1-x, H-1-y), 3 D(x, y) = S(W-1-y, x). The upright image is 32-bit, the
// painter's own format, so scaling it onto the screen converts nothing.
void rotate(const std::uint8_t *src, int w, int h, int code, QImage &dst)
{
    const qsizetype srcLine = qsizetype(w) * kBytesPerPixel;
    // The walk over the source for one destination row: where it starts and
    // its step from one pixel to the next.
    for (int y = 0, rows = dst.height(); y < rows; ++y) {
        QRgb *d = reinterpret_cast<QRgb *>(dst.scanLine(y));
        const std::uint8_t *s = nullptr;
        qsizetype step = 0;
        switch (code) {
        case 0:
            s = src + y * srcLine;
            step = kBytesPerPixel;
            break;
        case 1:
            s = src + (h - 1) * srcLine + qsizetype(y) * kBytesPerPixel;
            step = -srcLine;
            break;
        case 2:
            s = src + (h - 1 - y) * srcLine + srcLine - kBytesPerPixel;
            step = -kBytesPerPixel;
            break;
        default:
            s = src + qsizetype(w - 1 - y) * kBytesPerPixel;
            step = srcLine;
            break;
        }
        for (int x = 0, cols = dst.width(); x < cols; ++x, s += step)
            d[x] = pixelAt(s);
    }
}

} // namespace

bool VideoPicture::acceptable(const ilive::VideoFrame &frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.dataSize <= 0 || !frame.data)
        return false;
    if (frame.rotate < 0 || frame.rotate > 3)
        return false;
    return qint64(frame.width) * qint64(frame.height) * kBytesPerPixel == qint64(frame.dataSize);
}

VideoPicture::Placement VideoPicture::place(const QSize &widgetSize, const QSize &imageSize)
{
    const qint64 w = widgetSize.width(), h = widgetSize.height();
    const qint64 a = imageSize.width(), b = imageSize.height();
    if (w <= 0 || h <= 0 || a <= 0 || b <= 0)
        return {};
    // The canvas has the widget's aspect ratio and holds the image whole:
    // wider widgets add bars left and right, taller ones above and below.
    // Compared in integers, so an equal ratio never truncates the canvas
    // below the image.
    qint64 cw = a, ch = b;
    if (w * b > a * h)
        cw = b * w / h;
    else
        ch = a * h / w;
    Placement p;
    p.canvas = QSize(int(cw), int(ch));
    p.image = QRect(int((cw - a) / 2), int((ch - b) / 2), int(a), int(b));
    return p;
}

bool VideoPicture::setFrame(const ilive::VideoFrame &frame)
{
    if (!acceptable(frame))
        return false;
    const bool turned = frame.rotate == 1 || frame.rotate == 3;
    const QSize size = turned ? QSize(frame.height, frame.width) : QSize(frame.width, frame.height);
    if (m_upright.size() != size) {
        QImage fresh(size, QImage::Format_RGB32);
        if (fresh.isNull())
            return false;
        m_upright = std::move(fresh);
    }
    rotate(frame.data, frame.width, frame.height, frame.rotate, m_upright);
    return true;
}

void VideoPicture::paint(QPainter &painter, const QRect &target) const
{
    const Placement p = place(target.size(), m_upright.size());
    if (p.canvas.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setViewport(target);
    painter.setWindow(QRect(QPoint(0, 0), p.canvas));
    // Only the bars are filled: the image covers the rest.
    const QRect &i = p.image;
    const int cw = p.canvas.width(), ch = p.canvas.height();
    if (i.left() > 0) {
        painter.fillRect(QRect(0, 0, i.left(), ch), Qt::black);
        painter.fillRect(QRect(i.right() + 1, 0, cw - i.right() - 1, ch), Qt::black);
    }
    if (i.top() > 0) {
        painter.fillRect(QRect(0, 0, cw, i.top()), Qt::black);
        painter.fillRect(QRect(0, i.bottom() + 1, cw, ch - i.bottom() - 1), Qt::black);
    }
    painter.drawImage(i, m_upright);
    painter.restore();
}
