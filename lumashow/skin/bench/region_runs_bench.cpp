// Cost of turning a caption band into row runs: the frame of a transparent
// skin does this on every frame paint, for a band as wide as the window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "skin/region_runs.h"

namespace {

// A caption band of the given width, 28 rows, 32 bits per pixel, with
// rounded magenta corners of radius 8 like the xpstyle skin.
std::vector<std::uint8_t> CaptionBand(int width, int height)
{
    const std::size_t stride = DibRowBytes(width, 32);
    std::vector<std::uint8_t> bits(stride * height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bits.data() + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const int cx = x < 8 ? 8 : (x >= width - 8 ? width - 8 : x);
            const int dy = y < 8 ? 8 - y : 0;
            const bool cut = (x - cx) * (x - cx) + dy * dy > 64 && y < 8;
            const std::uint32_t v = cut ? 0xFF00FFu : 0x2A5EC4u + static_cast<std::uint32_t>(y);
            row[4 * x] = static_cast<std::uint8_t>(v);
            row[4 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            row[4 * x + 2] = static_cast<std::uint8_t>(v >> 16);
            row[4 * x + 3] = 0;
        }
    }
    return bits;
}

void BM_CaptionBandRuns(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = 28;
    const std::vector<std::uint8_t> bits = CaptionBand(width, height);
    const std::uint32_t key = TransparentKeyForDepth(0xFF00FF, 32);
    for (auto _ : state) {
        std::vector<PixelRun> runs = OpaqueRuns(bits.data(), width, height, 32, nullptr, key);
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);  // pixels
}
BENCHMARK(BM_CaptionBandRuns)->Arg(360)->Arg(1024)->Arg(1920);

}  // namespace

BENCHMARK_MAIN();
