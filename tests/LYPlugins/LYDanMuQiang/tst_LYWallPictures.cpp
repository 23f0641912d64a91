// The wall's pictures are drawn, not blocks of one colour: each has the size
// its place in the wall gives it, and the marks on the small buttons differ.
#include "LYTestMain.h"

#include <QImage>
#include <QSet>

namespace {

QImage resource(const QString &name)
{
    return QImage(QStringLiteral(":/res/") + name).convertToFormat(QImage::Format_ARGB32);
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

bool hasAlpha(const QImage &image, int lowest, int highest)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            if (a >= lowest && a <= highest)
                return true;
        }
    return false;
}

} // namespace

class TestLYWallPictures : public QObject
{
    Q_OBJECT
private slots:
    void drawnAtTheirSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        const struct
        {
            const char *name;
            int w, h;
        } rows[] = {
            {"close_nor.png", 36, 18},        {"close_hov.png", 36, 18},    {"Reconnection_nor.png", 36, 18},
            {"Reconnection_hov.png", 36, 18}, {"btn_close_nor.png", 30, 30}, {"btn_close_hov.png", 30, 30},
            {"shrink.png", 280, 7},           {"lyv256.png", 256, 256},      {"danmu_icon.png", 16, 16},
            {"icon_people.png", 22, 16},      {"icon_number.png", 16, 16},   {"bubble_01.png", 268, 50},
            {"bubble_02.png", 268, 50},       {"bubble_03.png", 268, 50},    {"bubble_04.png", 268, 50},
            {"gift_default.png", 50, 50},     {"welcome_bg.png", 274, 48},   {"user_default.png", 48, 48},
            {"ico_label_bg.png", 41, 20},     {"icon_folder.png", 24, 24},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << QSize(row.w, row.h);
    }
    void drawnAtTheirSize()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QImage image = resource(name);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        // Shapes with smooth edges on a see-through ground, not a filled rectangle.
        QVERIFY2(distinctColours(image) >= 3, qPrintable(QString::number(distinctColours(image))));
        QVERIFY(hasAlpha(image, 0, 0));
        QVERIFY(hasAlpha(image, 150, 255));
    }

    // Close and reconnect sit side by side on the wall: their marks differ
    // in shape, not only in colour. A cross is the same mirrored left to
    // right; the circular arrow is not.
    void closeAndReconnectDiffer_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("normal") << "nor";
        QTest::newRow("hover") << "hov";
    }
    void closeAndReconnectDiffer()
    {
        QFETCH(QString, state);
        const QImage close = resource(QStringLiteral("close_%1.png").arg(state));
        const QImage reconnect = resource(QStringLiteral("Reconnection_%1.png").arg(state));
        const auto mirrorDifference = [](const QImage &image) {
            const QImage mirrored = image.mirrored(true, false);
            int differing = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb a = image.pixel(x, y), b = mirrored.pixel(x, y);
                    if (qAbs(qAlpha(a) - qAlpha(b)) + qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) > 120)
                        ++differing;
                }
            return differing;
        };
        QVERIFY2(mirrorDifference(close) < 8, qPrintable(QString::number(mirrorDifference(close))));
        QVERIFY2(mirrorDifference(reconnect) > 20, qPrintable(QString::number(mirrorDifference(reconnect))));
    }
};

LY_TEST_MAIN_CORE(TestLYWallPictures)
#include "tst_LYWallPictures.moc"
