// The room hub's packet reader on one read that holds many tiny packets:
// 100,000 and 400,000 packets of 10 bytes (an empty JSON object and no
// payload), appended at once and read to the end. Beside them, from the same
// run: the same number of bytes as one large packet (the copy alone), and the
// JSON parse of the same number of empty objects (the least each packet
// costs). Four times the packets should take about four times as long.

#include "ILiveHubWire.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

namespace {

QByteArray tinyPackets(int count)
{
    const QByteArray tiny = ILiveHubWire::encode({});
    QByteArray burst;
    burst.reserve(tiny.size() * count);
    for (int i = 0; i < count; ++i)
        burst += tiny;
    return burst;
}

void label(benchmark::State &state, qint64 bytes, qint64 packets)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["packets/s"] = benchmark::Counter(double(state.iterations() * packets), benchmark::Counter::kIsRate);
}

void BM_ReadTinyPackets(benchmark::State &state)
{
    const QByteArray burst = tinyPackets(int(state.range(0)));
    for (auto _ : state) {
        ILiveHubWire::Reader reader;
        reader.append(burst);
        int read = 0;
        while (reader.next())
            ++read;
        if (read != state.range(0))
            state.SkipWithError("packets lost");
        benchmark::DoNotOptimize(read);
    }
    label(state, burst.size(), state.range(0));
}
BENCHMARK(BM_ReadTinyPackets)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_BaselineOnePacket(benchmark::State &state)
{
    const int size = int(state.range(0)) * 10;
    const QByteArray burst = ILiveHubWire::encode({}, QByteArray(size - 10, 'x'));
    for (auto _ : state) {
        ILiveHubWire::Reader reader;
        reader.append(burst);
        const auto packet = reader.next();
        if (!packet)
            state.SkipWithError("packet lost");
        benchmark::DoNotOptimize(packet);
    }
    label(state, burst.size(), 1);
}
BENCHMARK(BM_BaselineOnePacket)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_BaselineParseOnly(benchmark::State &state)
{
    const QByteArray empty("{}");
    for (auto _ : state) {
        for (qint64 i = 0; i < state.range(0); ++i)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(empty));
    }
    label(state, state.range(0) * 10, state.range(0));
}
BENCHMARK(BM_BaselineParseOnly)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
