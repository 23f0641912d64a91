// A render's cost per frame: turning the frame upright, centring it and
// painting it scaled over a 640 x 360 render, at 640 x 480 and 1280 x 720 for
// each rotation code. Beside it, from the same run: one plain copy of the
// frame's bytes (the least any path costs) and Qt's ready-made way
// (QImage::transformed, then scaled, then drawn).

#include "ILiveFakeHub.h"
#include "VideoPicture.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <cstring>

namespace {

const QSize kRender(640, 360);
// The first benchmark argument is an index into this array: 0 is 640 x 480, 1 is 1280 x 720.
const QSize kSizes[] = {{640, 480}, {1280, 720}};

// A frame and the pixels it points to. frame.data refers to this object's own vector, so the
// Source must outlive each use of the frame.
struct Source
{
    std::vector<std::uint8_t> pixels;
    ilive::VideoFrame frame;

    Source(const QSize &size, int rotation)
    {
        // Three bytes per pixel without row padding: 640 x 480 makes 921600 bytes.
        pixels.resize(size_t(size.width()) * size_t(size.height()) * 3);
        ILiveFakeHub::paintFrame(QStringLiteral("bench"), 1, rotation, size.width(), size.height(), pixels.data());
        frame.identifier = "bench";
        frame.width = size.width();
        frame.height = size.height();
        frame.rotate = rotation;
        frame.dataSize = int(pixels.size());
        frame.data = pixels.data();
    }
};

// Call this after the timed loop, when iterations() is final. kIsRate divides that count by the
// measured time, which gives frames per second.
void label(benchmark::State &state, const QSize &size, int rotation)
{
    state.SetLabel(QStringLiteral("%1x%2 rotation %3").arg(size.width()).arg(size.height()).arg(rotation).toStdString());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderPath(benchmark::State &state)
{
    const QSize size = kSizes[state.range(0)];
    const int rotation = int(state.range(1));
    const Source source(size, rotation);
    VideoPicture picture;
    QImage target(kRender, QImage::Format_RGB32);
    for (auto _ : state) {
        // Taking the frame in belongs to the measured cost, so it is done again on each turn,
        // followed by the painting.
        picture.setFrame(source.frame);
        QPainter painter(&target);
        picture.paint(painter, target.rect());
        benchmark::DoNotOptimize(target.constBits());
    }
    label(state, size, rotation);
}
// Each size is paired with each rotation code, which makes eight runs.
BENCHMARK(BM_RenderPath)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

void BM_BaselineCopy(benchmark::State &state)
{
    const QSize size = kSizes[state.range(0)];
    const Source source(size, 0);
    std::vector<std::uint8_t> copy(source.pixels.size());
    for (auto _ : state) {
        // Only the bytes are moved, with no turning or scaling, so one run per size is enough.
        std::memcpy(copy.data(), source.frame.data, copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    label(state, size, 0);
}
BENCHMARK(BM_BaselineCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BaselineQtTransform(benchmark::State &state)
{
    const QSize size = kSizes[state.range(0)];
    const int rotation = int(state.range(1));
    const Source source(size, rotation);
    QImage target(kRender, QImage::Format_RGB32);
    for (auto _ : state) {
        // This constructor wraps the source's buffer without copying it. The row length is given
        // because QImage would otherwise assume rows aligned to four bytes.
        const QImage frame(source.frame.data, size.width(), size.height(), size.width() * 3, QImage::Format_RGB888);
        // A rotation code counts quarter turns clockwise, so code 3 turns by 270 degrees.
        const QImage upright = frame.transformed(QTransform().rotate(90 * rotation));
        const QImage scaled = upright.scaled(kRender, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&target);
        painter.fillRect(target.rect(), Qt::black);
        // Centres what scaling left. A 640 x 480 frame with code 1 becomes 480 x 640, then 270 x
        // 360, and is drawn at x = (640 - 270) / 2 = 185.
        painter.drawImage((kRender.width() - scaled.width()) / 2, (kRender.height() - scaled.height()) / 2, scaled);
        benchmark::DoNotOptimize(target.constBits());
    }
    label(state, size, rotation);
}
BENCHMARK(BM_BaselineQtTransform)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Painting on images needs the GUI module's fonts and raster engine only.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads its arguments first, then the benchmark library takes out its own. Whatever is left
    // is unknown and ends the program with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
