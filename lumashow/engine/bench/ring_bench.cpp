// Costs on the playback path that run many times a second: a second of
// pictures through the video ring (one gathered write per picture, one read
// per picture, as the decode thread and the video window do), a second of
// sound through the audio ring in the sound player's 1/40 s pulls, and one
// evaluation of the presentation clock.
#include "engine/presentation_clock.h"
#include "engine/ring_buffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void BM_VideoRingSecond(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int fps = 16;
    const int32_t image = ((24 * width + 31) / 32) * 4 * height;
    std::vector<uint8_t> decoded(static_cast<size_t>(image) * fps, 0x5A), shown(image);
    CRingBuffer ring;
    ring.Allocate(fps * height * width * 15);  // the stream's five-second target
    for (auto _ : state) {
        for (int32_t frame = 0; frame < fps; ++frame) {
            const int32_t tag[2] = {1, frame};
            ring.Write(decoded.data() + static_cast<size_t>(frame) * image, image, tag, 8);
        }
        for (int32_t frame = 0; frame < fps; ++frame) {
            int32_t length = image;
            ring.Read(shown.data(), length);
            int32_t tag[2];
            length = 8;
            ring.Read(tag, length);
            benchmark::DoNotOptimize(tag);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image + 8) * fps);
    state.counters["seconds_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoRingSecond)->Args({96, 64})->Args({320, 240})->Args({640, 480});

void BM_AudioRingSecond(benchmark::State& state)
{
    const int32_t bytesPerSecond = 88100, chunk = 2200;  // 1/40 s of 22025 Hz stereo 16-bit, block aligned
    std::vector<uint8_t> decoded(bytesPerSecond, 0x11), buffer(chunk);
    CRingBuffer ring;
    ring.Allocate(5 * bytesPerSecond);
    for (auto _ : state) {
        ring.Write(decoded.data(), bytesPerSecond);
        int32_t left = ring.GetCount();
        while (left > 0) {
            int32_t length = chunk;
            ring.Read(buffer.data(), length);
            left -= length;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytesPerSecond));
}
BENCHMARK(BM_AudioRingSecond);

void BM_ClockEvaluate(benchmark::State& state)
{
    CPresentationClock clock;
    uint32_t played = 0;
    for (auto _ : state) {
        played += 2200;
        benchmark::DoNotOptimize(clock.Evaluate(played, 88100, 16, 2, static_cast<int32_t>(state.range(0))));
    }
}
BENCHMARK(BM_ClockEvaluate)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
