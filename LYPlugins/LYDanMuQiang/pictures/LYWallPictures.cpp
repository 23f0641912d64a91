// Paints the chat wall's pictures (the resources under :/res/) into the
// folder named on the command line; the build runs it and packs the result.
// Everything is drawn as shapes, so no font or display is needed.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>

#include <cmath>
#include <functional>

namespace {

using Painting = std::function<void(QPainter &, const QSizeF &)>;

// A picture of the given size on a transparent ground, drawn at 4x and scaled
// down so thin strokes stay smooth at the small sizes.
QImage picture(int width, int height, const Painting &paint)
{
    const int scale = 4;
    QImage big(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the transparent ground has to be filled in.
    big.fill(Qt::transparent);
    {
        // The block ends the painter before big is read for scaling.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        paint(p, QSizeF(width, height));
    }
    // Scaled while still premultiplied, so that transparent pixels add no colour to the edges;
    // only the result becomes plain ARGB32.
    return big.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QPen roundPen(const QColor &colour, qreal width)
{
    // Round caps add half the width at both ends, so a stroke reaches a little past its end
    // points.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A cross of the given half-length around c.
void cross(QPainter &p, QPointF c, qreal half, const QPen &pen)
{
    p.setPen(pen);
    p.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
    p.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
}

// A pill filling the picture: the ground of the wall's small buttons.
void pill(QPainter &p, const QSizeF &s, const QColor &fill, const QColor &edge)
{
    // The edge is centred on the outline, so half a pixel of inset keeps it whole: at 36 x 18 the
    // outline runs from 0.5 to 35.5 and the stroke from 0 to 36.
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // A radius of half the height turns both ends into half circles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// An arrow going round clockwise from 3 o'clock, three quarters of a turn,
// its head at the top pointing on: "connect again".
void circularArrow(QPainter &p, QPointF c, qreal radius, const QColor &colour, qreal width)
{
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    const qreal startDeg = 0; // Qt angles: counter-clockwise from 3 o'clock
    const qreal spanDeg = -270; // negative: clockwise
    p.setPen(roundPen(colour, width));
    p.setBrush(Qt::NoBrush);
    // drawArc() counts in sixteenths of a degree, so -270 is passed as -4320: from 3 o'clock down,
    // round the left and up to 12 o'clock.
    p.drawArc(box, int(startDeg * 16), int(spanDeg * 16));
    const qreal endRad = qDegreesToRadians(startDeg + spanDeg);
    // The sine is subtracted because y grows downwards on screen. At -270 degrees the cosine is 0
    // and the sine 1, which puts the tip at the top, radius above c.
    const QPointF tip(c.x() + radius * std::cos(endRad), c.y() - radius * std::sin(endRad));
    // Direction of travel, clockwise on screen.
    const QPointF along(std::sin(endRad), std::cos(endRad));
    // At the top, along is (1, 0), pointing right, and across is (0, -1); the head is laid out
    // evenly on both sides of along.
    const QPointF across(along.y(), -along.x());
    // The head grows with the stroke: a width of 1.7 gives 3.23, so the point lies about 4.2 ahead
    // of the arc's end and the base about 1.3 behind it.
    const qreal head = width * 1.9;
    QPainterPath arrow;
    arrow.moveTo(tip + along * head * 1.3);
    arrow.lineTo(tip - along * head * 0.4 + across * head);
    arrow.lineTo(tip - along * head * 0.4 - across * head);
    arrow.closeSubpath();
    // An outline with the arc's pen would fatten the head by half the stroke width all round.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(arrow);
}

// A person: a round head over rounded shoulders, within r.
QPainterPath person(const QRectF &r)
{
    QPainterPath path;
    const qreal headD = r.height() * 0.46;
    path.addEllipse(QRectF(r.center().x() - headD / 2, r.top(), headD, headD));
    // Leaves a gap of 8 % of the head's diameter between head and body: at a height of 13.5 the
    // head is 6.21 high and the body starts about 6.71 below the top.
    const qreal bodyTop = r.top() + headD * 1.08;
    const qreal bodyW = r.width();
    QPainterPath body;
    body.moveTo(r.left(), r.bottom());
    // The sides go straight up to 55 % of the body's height below its top; two mirrored curves
    // then round the shoulders towards the middle.
    body.lineTo(r.left(), bodyTop + (r.bottom() - bodyTop) * 0.55);
    body.cubicTo(r.left(), bodyTop, r.left() + bodyW * 0.2, bodyTop, r.center().x(), bodyTop);
    body.cubicTo(r.right() - bodyW * 0.2, bodyTop, r.right(), bodyTop, r.right(),
                 bodyTop + (r.bottom() - bodyTop) * 0.55);
    body.lineTo(r.right(), r.bottom());
    body.closeSubpath();
    path.addPath(body);
    return path;
}

// Outlines a heart that touches the bottom of r with its point. The path starts at the notch, 28 %
// down the middle, and runs through the left lobe, the point and the right lobe back to the notch.
// The right curves mirror the left ones, so a change on one side needs its counterpart: x - w *
// 0.02 pairs with x + w * 1.02.
QPainterPath heart(const QRectF &r)
{
    const qreal w = r.width(), h = r.height();
    const qreal x = r.left(), y = r.top();
    QPainterPath path;
    path.moveTo(x + w / 2, y + h * 0.28);
    path.cubicTo(x + w * 0.5, y - h * 0.02, x - w * 0.02, y - h * 0.02, x, y + h * 0.32);
    path.cubicTo(x, y + h * 0.58, x + w * 0.3, y + h * 0.74, x + w / 2, y + h);
    path.cubicTo(x + w * 0.7, y + h * 0.74, x + w, y + h * 0.58, x + w, y + h * 0.32);
    path.cubicTo(x + w * 1.02, y - h * 0.02, x + w * 0.5, y - h * 0.02, x + w / 2, y + h * 0.28);
    return path;
}

// A speech bubble with three lines of chat in it: the wall's own mark.
void chatBubble(QPainter &p, const QRectF &r, const QColor &bubble, const QColor &lines)
{
    // The lower 22 % of r is left for the tail.
    const QRectF body(r.left(), r.top(), r.width(), r.height() * 0.78);
    QPainterPath path;
    path.addRoundedRect(body, body.height() * 0.22, body.height() * 0.22);
    QPainterPath tail;
    // The tail starts 1 above the body's bottom edge, so the two shapes overlap and unite without
    // a seam.
    tail.moveTo(r.left() + r.width() * 0.22, body.bottom() - 1);
    tail.lineTo(r.left() + r.width() * 0.16, r.bottom());
    tail.lineTo(r.left() + r.width() * 0.45, body.bottom() - 1);
    tail.closeSubpath();
    path = path.united(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(bubble);
    p.drawPath(path);
    const qreal lineH = body.height() * 0.12;
    const qreal left = body.left() + body.width() * 0.18;
    // Shares of the body's width. With the left margin of 18 %, the longest line ends at 82 %,
    // leaving the same margin on the right.
    const qreal widths[] = {0.64, 0.46, 0.56};
    for (int i = 0; i < 3; ++i) {
        // The lines start at 24, 46 and 68 % of the body's height; each is 12 % high, so the last
        // ends at 80 %.
        const qreal y = body.top() + body.height() * (0.24 + 0.22 * i);
        p.setBrush(lines);
        p.drawRoundedRect(QRectF(left, y, body.width() * widths[i], lineH), lineH / 2, lineH / 2);
    }
}

// Draws a star of four points around c. Its eight corners are 45 degrees apart, starting at the
// top, and alternate between the outer radius and 32 % of it: for 6, the inner corners lie at
// 1.92.
void star(QPainter &p, QPointF c, qreal outer, const QColor &colour)
{
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        const qreal radius = i % 2 ? outer * 0.32 : outer;
        const qreal a = qDegreesToRadians(90.0 + 45.0 * i);
        const QPointF pt(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a));
        // The first corner must be a moveTo(), or the path would begin at the origin.
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

// The wall's close and reconnect buttons (36 x 18), white marks on a pill.
void closeButton(QPainter &p, const QSizeF &s, bool hover)
{
    // Without hover the pill is a faint white that lets the wall show through, alpha 40 of 255;
    // with hover it is a nearly solid red.
    pill(p, s, hover ? QColor(232, 65, 65, 235) : QColor(255, 255, 255, 40),
         hover ? QColor(255, 140, 140) : QColor(255, 255, 255, 120));
    cross(p, QPointF(s.width() / 2, s.height() / 2), 4.2, roundPen(Qt::white, 2.0));
}

void reconnectButton(QPainter &p, const QSizeF &s, bool hover)
{
    pill(p, s, hover ? QColor(28, 160, 220, 235) : QColor(255, 255, 255, 40),
         hover ? QColor(120, 210, 250) : QColor(255, 255, 255, 120));
    // The arrow's head stands 3.23 above the arc's top, while below only half the stroke, 0.85,
    // sticks out; the centre set 0.8 lower makes up for part of that.
    circularArrow(p, QPointF(s.width() / 2 - 0.5, s.height() / 2 + 0.8), 5.0, Qt::white, 1.7);
}

// The settings dialog's close button (30 x 30) on its red title bar.
void dialogCloseButton(QPainter &p, const QSizeF &s, bool hover)
{
    // Without hover only the cross is drawn, so the title bar shows through everywhere else.
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRoundedRect(QRectF(3, 3, s.width() - 6, s.height() - 6), 4, 4);
    }
    cross(p, QPointF(s.width() / 2, s.height() / 2), 5.5, roundPen(Qt::white, 2.0));
}

// The height handle (280 x 7): a grip of two short lines in the middle.
void shrink(QPainter &p, const QSizeF &s)
{
    p.setPen(roundPen(QColor(255, 255, 255, 170), 1.0));
    const qreal half = 18;
    for (qreal y : {2.5, 4.5})
        p.drawLine(QPointF(s.width() / 2 - half, y), QPointF(s.width() / 2 + half, y));
}

void appIcon(QPainter &p, const QSizeF &s)
{
    // A clear margin of 8 all round: at 256 the ground is 240 wide, with corners of radius 48.
    const QRectF r(8, 8, s.width() - 16, s.height() - 16);
    QLinearGradient ground(r.topLeft(), r.bottomRight());
    ground.setColorAt(0, QColor(250, 90, 80));
    ground.setColorAt(1, QColor(205, 30, 45));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    // On the 240 ground this leaves the bubble, tail included, 158.4 x 153.6.
    chatBubble(p, r.adjusted(r.width() * 0.17, r.height() * 0.2, -r.width() * 0.17, -r.height() * 0.16), Qt::white,
               QColor(225, 45, 55));
}

void people(QPainter &p, const QSizeF &s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 242, 255));
    // The width stays 12 and is centred: in a picture 22 wide the figure spans x 5 to 17, and y
    // 1.5 to 15.
    p.drawPath(person(QRectF(s.width() / 2 - 6, 1.5, 12, 13.5)));
}

void followers(QPainter &p, const QSizeF &s)
{
    QLinearGradient fill(0, 0, 0, s.height());
    fill.setColorAt(0, QColor(255, 120, 150));
    fill.setColorAt(1, QColor(235, 50, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // At 16 x 16 the heart spans 1.5 to 14.5 across and 2.5 to 14.5 down.
    p.drawPath(heart(QRectF(1.5, 2.5, s.width() - 3, s.height() - 4)));
}

// A gift bubble's ground (268 x 50): a light pill with a round seat on the
// left for the gift's icon; the four lanes differ in colour.
void bubble(QPainter &p, const QSizeF &s, QColor light, QColor edge)
{
    // The edge of 1.5 reaches 0.75 beyond the outline, so an inset of 1 keeps it inside the
    // picture.
    const QRectF r(1, 1, s.width() - 2, s.height() - 2);
    QLinearGradient fill(r.topLeft(), r.topRight());
    // A colour that already has a full channel, such as (255, 214, 226), cannot get brighter;
    // lighter() makes it paler instead.
    fill.setColorAt(0, light.lighter(108));
    fill.setColorAt(1, QColor(light.red(), light.green(), light.blue(), 235));
    p.setPen(QPen(edge, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    // At a height of 50 the seat is 44 across with its centre at x 25, which is also the centre of
    // the pill's round left end.
    p.drawEllipse(QRectF(3, 3, s.height() - 6, s.height() - 6));
}

void giftBox(QPainter &p, const QSizeF &s)
{
    const qreal w = s.width();
    const QColor red(230, 55, 70), darkRed(190, 35, 55), gold(255, 205, 60), darkGold(220, 160, 30);
    // Bow: two loops above the lid.
    p.setPen(QPen(darkGold, 1.2));
    p.setBrush(gold);
    QPainterPath left;
    // Both loops start and end at the middle of the lid's top, y 16. They are painted first, so
    // that lid and knot cover their lower edge. Only x follows the width; the heights are fixed
    // for a picture 50 high.
    left.moveTo(w / 2, 16);
    left.cubicTo(w / 2 - 4, 4, w / 2 - 16, 4, w / 2 - 12, 13);
    left.cubicTo(w / 2 - 10, 16, w / 2 - 4, 16, w / 2, 16);
    QPainterPath right;
    right.moveTo(w / 2, 16);
    right.cubicTo(w / 2 + 4, 4, w / 2 + 16, 4, w / 2 + 12, 13);
    right.cubicTo(w / 2 + 10, 16, w / 2 + 4, 16, w / 2, 16);
    p.drawPath(left);
    p.drawPath(right);
    // Box and lid.
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawRoundedRect(QRectF(10, 24, w - 20, 21), 2, 2);
    p.setBrush(darkRed);
    // The lid stands out 3 beyond the box on both sides and overlaps its top by 1, so no gap shows
    // between them.
    p.drawRoundedRect(QRectF(7, 16, w - 14, 9), 2, 2);
    // Ribbon across.
    p.setBrush(gold);
    // From the lid's top at 16 down to 45, where the box ends.
    p.drawRect(QRectF(w / 2 - 3.5, 16, 7, 29));
    p.drawEllipse(QPointF(w / 2, 16), 3.5, 3.5);
}

void welcomeBanner(QPainter &p, const QSizeF &s)
{
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    QLinearGradient fill(r.topLeft(), r.topRight());
    fill.setColorAt(0, QColor(255, 222, 120, 245));
    fill.setColorAt(0.16, QColor(255, 190, 70, 245));
    fill.setColorAt(0.5, QColor(226, 96, 40, 235));
    fill.setColorAt(1, QColor(150, 50, 170, 200));
    p.setPen(QPen(QColor(255, 236, 170), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Placed from the right edge: at a width of 274 the stars stand at x 248, 260 and 238, each
    // smaller and fainter than the one before.
    star(p, QPointF(s.width() - 26, 13), 6, QColor(255, 245, 200));
    star(p, QPointF(s.width() - 14, 30), 4, QColor(255, 245, 200, 220));
    star(p, QPointF(s.width() - 36, 36), 3, QColor(255, 245, 200, 180));
}

void defaultAvatar(QPainter &p, const QSizeF &s)
{
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    QPainterPath circle;
    circle.addEllipse(r);
    // The figure's box is taller than the picture: at 48 it runs from 9.6 to 50.88. The clip cuts
    // the shoulders off along the circle.
    p.setClipPath(circle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 170, 200));
    p.drawEllipse(r);
    p.setBrush(QColor(245, 248, 255));
    p.drawPath(person(QRectF(s.width() * 0.2, s.height() * 0.2, s.width() * 0.6, s.height() * 0.86)));
    // The ring reaches 0.25 beyond the clip circle and would lose its outer rim.
    p.setClipping(false);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
}

void titleBadge(QPainter &p, const QSizeF &s)
{
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    // Runs from top to bottom, unlike the sideways gradients of the banner and the bubbles.
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(255, 240, 160));
    fill.setColorAt(1, QColor(255, 196, 60));
    p.setPen(QPen(QColor(200, 120, 20), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 5, 5);
}

void folder(QPainter &p, const QSizeF &s)
{
    const qreal w = s.width();
    p.setPen(QPen(QColor(200, 140, 20), 1));
    p.setBrush(QColor(240, 185, 50));
    QPainterPath back;
    back.moveTo(2, 5);
    back.lineTo(9, 5);
    back.lineTo(11, 7.5);
    back.lineTo(w - 2, 7.5);
    back.lineTo(w - 2, 20);
    back.lineTo(2, 20);
    back.closeSubpath();
    p.drawPath(back);
    // The pen stays as set for the back, so both parts share one outline colour.
    p.setBrush(QColor(255, 210, 90));
    QPainterPath front;
    // Painted over the back and sharing its bottom edge at y 20, but slanted: at a width of 24 the
    // top runs from 4.5 to 23.5 and the bottom from 2 to 22, which makes the folder look open.
    front.moveTo(2, 20);
    front.lineTo(4.5, 10);
    front.lineTo(w - 0.5, 10);
    front.lineTo(w - 2, 20);
    front.closeSubpath();
    p.drawPath(front);
}

// One picture to write: its file name, its size in final pixels and the routine that paints it,
// which is handed the same size.
struct Entry
{
    const char *name;
    int width;
    int height;
    Painting paint;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: LYWallPictures <folder>\n";
        // 2 stands for wrong use; 1 for a folder or picture that could not be written.
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath() also makes missing parents and succeeds when the folder is already there, so the
    // tool can run again on the same one.
    if (!QDir().mkpath(out.path())) {
        QTextStream(stderr) << "LYWallPictures: cannot create " << out.path() << '\n';
        return 1;
    }
    // Names and sizes must fit their users: user_default.png is what the welcome banner's default
    // avatar style asks for under :/res/, and welcome_bg.png has that banner's fixed size, 274 x
    // 48.
    const Entry entries[] = {
        {"close_nor.png", 36, 18, [](QPainter &p, const QSizeF &s) { closeButton(p, s, false); }},
        {"close_hov.png", 36, 18, [](QPainter &p, const QSizeF &s) { closeButton(p, s, true); }},
        {"Reconnection_nor.png", 36, 18, [](QPainter &p, const QSizeF &s) { reconnectButton(p, s, false); }},
        {"Reconnection_hov.png", 36, 18, [](QPainter &p, const QSizeF &s) { reconnectButton(p, s, true); }},
        {"btn_close_nor.png", 30, 30, [](QPainter &p, const QSizeF &s) { dialogCloseButton(p, s, false); }},
        {"btn_close_hov.png", 30, 30, [](QPainter &p, const QSizeF &s) { dialogCloseButton(p, s, true); }},
        {"shrink.png", 280, 7, shrink},
        {"lyv256.png", 256, 256, appIcon},
        {"danmu_icon.png", 16, 16,
         [](QPainter &p, const QSizeF &s) { chatBubble(p, QRectF(0.5, 1, s.width() - 1, s.height() - 1.5), Qt::white, QColor(225, 45, 55)); }},
        {"icon_people.png", 22, 16, people},
        {"icon_number.png", 16, 16, followers},
        {"bubble_01.png", 268, 50, [](QPainter &p, const QSizeF &s) { bubble(p, s, QColor(255, 214, 226), QColor(240, 120, 160)); }},
        {"bubble_02.png", 268, 50, [](QPainter &p, const QSizeF &s) { bubble(p, s, QColor(208, 232, 255), QColor(90, 160, 235)); }},
        {"bubble_03.png", 268, 50, [](QPainter &p, const QSizeF &s) { bubble(p, s, QColor(255, 236, 190), QColor(235, 170, 50)); }},
        {"bubble_04.png", 268, 50, [](QPainter &p, const QSizeF &s) { bubble(p, s, QColor(214, 245, 214), QColor(90, 190, 110)); }},
        {"gift_default.png", 50, 50, giftBox},
        {"welcome_bg.png", 274, 48, welcomeBanner},
        {"user_default.png", 48, 48, defaultAvatar},
        {"ico_label_bg.png", 41, 20, titleBadge},
        {"icon_folder.png", 24, 24, folder},
    };
    for (const Entry &e : entries) {
        const QString path = out.filePath(QLatin1String(e.name));
        // The first failure ends the run with an error code; pictures written before it stay in
        // the folder.
        if (!picture(e.width, e.height, e.paint).save(path, "PNG")) {
            QTextStream(stderr) << "LYWallPictures: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
