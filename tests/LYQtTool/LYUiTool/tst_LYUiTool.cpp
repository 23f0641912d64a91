/*
 * Checks that the picture made by LYUiTool::PixmapToRound is a square twice the radius wide, with
 * its corners see-through. Qt Test runs each private slot by itself, and nullGivesNull once for
 * each row its _data slot adds.
 */
#include "LYUiTool.h"
#include "LYTestMain.h"

#include <QImage>
#include <QPainter>

using Rara::LYUiTool;

class TestLYUiTool : public QObject
{
    Q_OBJECT
private slots:
    void roundStretchesAndCuts()
    {
        // Left half red, right half blue, so stretching can be seen.
        QPixmap source(100, 50);
        source.fill(Qt::red);
        {
            // The inner scope ends the painter before the pixmap is read and passed on.
            QPainter p(&source);
            p.fillRect(50, 0, 50, 50, Qt::blue);
        }
        const QImage before = source.toImage();

        const QPixmap round = LYUiTool::PixmapToRound(source, 20);
        QCOMPARE(round.size(), QSize(40, 40));
        const QImage img = round.toImage().convertToFormat(QImage::Format_ARGB32);

        // (3, 3) lies about 24 pixels from the centre at (20, 20), so a radius of 20 leaves it
        // out.
        for (const QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39), QPoint(3, 3)})
            QCOMPARE(qAlpha(img.pixel(corner)), 0);
        // 100 pixels squeezed into 40 put the colour border at x = 20, between this sample and the
        // next.
        QCOMPARE(img.pixel(10, 20), qRgb(255, 0, 0));
        QCOMPARE(img.pixel(30, 20), qRgb(0, 0, 255));
        QCOMPARE(img.pixel(15, 3), qRgb(255, 0, 0)); // near the top of the circle
        QCOMPARE(img.pixel(25, 3), qRgb(0, 0, 255));
        QCOMPARE(img.pixel(2, 20), qRgb(255, 0, 0)); // left of the circle

        // Rounding must leave the caller's pixmap as it was: size, opacity and pixels.
        QCOMPARE(source.size(), QSize(100, 50));
        QCOMPARE(source.hasAlpha(), false);
        QCOMPARE(source.toImage(), before);
    }

    // Beyond 99 the corners stay 99 pixels round: the square's edges between
    // them are kept.
    void largeRadiusKeepsStraightEdges()
    {
        QPixmap source(10, 10);
        source.fill(Qt::green);
        const QImage img = LYUiTool::PixmapToRound(source, 150).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(img.size(), QSize(300, 300));
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
        // With a corner centred near (99, 99), this point is about 112 pixels away, beyond 99.
        QCOMPARE(qAlpha(img.pixel(20, 20)), 0);
        QCOMPARE(qAlpha(img.pixel(150, 1)), 255);
        QCOMPARE(qAlpha(img.pixel(1, 150)), 255);
    }

    void nullGivesNull_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("radius");
        QTest::newRow("null picture") << QSize() << 20;
        QTest::newRow("zero radius") << QSize(10, 10) << 0;
        QTest::newRow("negative radius") << QSize(10, 10) << -4;
    }

    void nullGivesNull()
    {
        QFETCH(QSize, size);
        QFETCH(int, radius);
        // A default QSize is invalid and gives the null picture; the other rows get a real one, so
        // only the radius can make their result null.
        QPixmap source = size.isValid() ? QPixmap(size) : QPixmap();
        if (!source.isNull())
            source.fill(Qt::red);
        QVERIFY(LYUiTool::PixmapToRound(source, radius).isNull());
    }
};

LY_TEST_MAIN(TestLYUiTool)
#include "tst_LYUiTool.moc"
