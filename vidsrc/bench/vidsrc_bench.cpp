// Picture decoding speed, vidsrc against libjpeg-turbo, per picture:
//  - vidsrc through its entry points (AmvDecoder on a movie file made by
//    vidpack, sound included, pictures delivered bottom-up BGR);
//  - libjpeg-turbo on the same pictures wrapped in standard JPEG headers
//    (accurate integer transform, fancy upsampling, into a reused buffer).
// Two kinds of picture: the grainy test pattern and a picture of fine detail
// and strong grain, where entropy decoding dominates; at 320x240 and
// 1280x960; on one core and on all cores (one movie or decoder per thread).
// After the runs the ratio vidsrc / libjpeg-turbo is printed (the fastest
// of the repetitions of each, with --benchmark_repetitions=N); the target is
// at most 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "testkit.h"
#include "vidpack.h"
#include "vidsrc.h"

namespace {

const int kFps = 10, kSeconds = 2, kRate = 8000;

struct Corpus {
    std::string moviePath;
    std::vector<testkit::Bytes> jpegs;  // the movie's pictures as standard JPEG
};

// Fine detail (a one-pixel pattern) under strong grain.
testkit::Bytes detailedPicture(int width, int height, int frame) {
    testkit::Bytes p(size_t(width) * size_t(height) * 3);
    uint32_t noise = 977u + uint32_t(frame);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1103515245u + 12345u;
                int grain = int((noise >> 16) % 61) - 30;
                int base = ((x + y + frame) % 3) * 50 + ((x * 7 + y * 3 + c * 11) % 13) * 6 + 40;
                int v = base + grain;
                p[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return p;
}

const Corpus& corpus(int width, int height, bool detailed) {
    static std::map<std::string, Corpus> cache;
    const std::string key = std::to_string(width) + (detailed ? "d" : "p");
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    Corpus c;
    AmvEncParam param{kRate, 1, 16, kRate, 0, width, height, kFps, 0, 0, 0, 0, 0};
    AmvEncState state{};
    AmvEncoderInit(&param, &state);
    testkit::Bytes file(AMV_HEADER_BYTES);
    AmvHeaderEncoder(nullptr, file.data());
    std::vector<int16_t> sound(kRate, 0);
    testkit::Bytes out(size_t(AmvMaxEncoderOutput(width, height, kFps, kRate)));
    for (int second = 0; second < kSeconds; ++second) {
        testkit::Bytes pictures;
        for (int i = 0; i < kFps; ++i) {
            int frame = second * kFps + i;
            testkit::Bytes p = detailed ? detailedPicture(width, height, frame) : testkit::testPattern(width, height, frame);
            pictures.insert(pictures.end(), p.begin(), p.end());
        }
        AmvEncInput input{0, sound.data(), kFps, pictures.data()};
        const int32_t n = AmvEncoder(&input, out.data(), &state);
        // Each picture chunk: "00dc", size, payload (then its "01wb" chunk).
        for (size_t at = 0; at + 8 <= size_t(n);) {
            uint32_t size = uint32_t(out[at + 4]) | uint32_t(out[at + 5]) << 8 | uint32_t(out[at + 6]) << 16 |
                            uint32_t(out[at + 7]) << 24;
            if (std::memcmp(&out[at], "00dc", 4) == 0) {
                testkit::Bytes payload(out.begin() + long(at + 8), out.begin() + long(at + 8 + size));
                c.jpegs.push_back(testkit::wrapStandardJpeg(payload, width, height));
            }
            at += 8 + size;
        }
        file.insert(file.end(), out.begin(), out.begin() + n);
    }
    AmvEncoderClose(&state);
    c.moviePath = testkit::tempPath("bench_decode_" + key + ".amv");
    testkit::writeFile(c.moviePath, file);
    return cache.emplace(key, std::move(c)).first->second;
}

// Per picture through the entry points: every second of the movie, then a
// skip back to the start.
void decodeVidsrc(benchmark::State& state, int width, int height, bool detailed) {
    const Corpus& c = corpus(width, height, detailed);
    AmvFileParam param;
    std::memset(&param, 0, sizeof param);
    std::strncpy(param.path, c.moviePath.c_str(), sizeof param.path - 1);
    AmvInfor* info = AmvInforInit(&param);
    if (!info) {
        state.SkipWithError("movie not opened");
        return;
    }
    std::vector<int16_t> audio(size_t(4) * kRate);
    std::vector<uint8_t> pictures(size_t(2) * kFps * size_t(width) * size_t(height) * 3);
    int32_t audioCount = 0, pictureCount = 0;
    AmvDecodeBuf buf{1, audio.data(), &audioCount, pictures.data(), &pictureCount, 0};
    int64_t decoded = 0;
    for (auto _ : state) {
        if (AmvDecoder(&buf, &param, info) == AMV_DECODE_END) {
            AmvSeekSecond(info, 0);
            AmvDecoder(&buf, &param, info);
        }
        if (pictureCount != kFps) state.SkipWithError("second not decoded");
        decoded += pictureCount;
        benchmark::DoNotOptimize(pictures.data());
    }
    AmvClose(info);
    state.SetItemsProcessed(decoded);
}

void decodeLibjpeg(benchmark::State& state, int width, int height, bool detailed) {
    const Corpus& c = corpus(width, height, detailed);
    testkit::Bytes picture(size_t(width) * size_t(height) * 3);
    size_t i = 0;
    int64_t decoded = 0;
    for (auto _ : state) {
        // One "item" is a second of pictures, as for vidsrc.
        for (int k = 0; k < kFps; ++k) {
            int w = 0, h = 0;
            if (!testkit::libjpegDecodeInto(c.jpegs[i++ % c.jpegs.size()], picture, w, h) || w != width)
                state.SkipWithError("libjpeg failed");
        }
        decoded += kFps;
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(decoded);
}

const int kCores = int(std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 1);

#define DECODE_BENCH(kind, name, w, h, detailed)                                                      \
    BENCHMARK_CAPTURE(decode##kind, name, w, h, detailed)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(decode##kind, name, w, h, detailed)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(kCores)

DECODE_BENCH(Vidsrc, pattern_320x240, 320, 240, false);
DECODE_BENCH(Libjpeg, pattern_320x240, 320, 240, false);
DECODE_BENCH(Vidsrc, detailed_320x240, 320, 240, true);
DECODE_BENCH(Libjpeg, detailed_320x240, 320, 240, true);
DECODE_BENCH(Vidsrc, pattern_1280x960, 1280, 960, false);
DECODE_BENCH(Libjpeg, pattern_1280x960, 1280, 960, false);
DECODE_BENCH(Vidsrc, detailed_1280x960, 1280, 960, true);
DECODE_BENCH(Libjpeg, detailed_1280x960, 1280, 960, true);

// Console output as usual; the time per picture of every run kept for the
// ratios: processor time on one core (steady on a busy machine), wall time
// per picture of all threads together on all cores.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
            auto items = run.counters.find("items_per_second");
            if (items == run.counters.end() || items->second.value <= 0) continue;
            const double pictures = double(run.iterations) * kFps;
            const double ns = run.threads > 1 ? 1e9 / items->second.value : 1e9 * run.cpu_accumulated_time / pictures;
            // With --benchmark_repetitions the fastest run counts: on a busy
            // machine the others measure the neighbours too.
            auto known = nsPerPicture.find(run.benchmark_name());
            if (known == nsPerPicture.end() || ns < known->second) nsPerPicture[run.benchmark_name()] = ns;
        }
    }
    std::map<std::string, double> nsPerPicture;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"pattern_320x240", "detailed_320x240", "pattern_1280x960", "detailed_1280x960"}) {
        for (const std::string& suffix : {std::string("/real_time"), "/real_time/threads:" + std::to_string(kCores)}) {
            auto ours = reporter.nsPerPicture.find(std::string("decodeVidsrc/") + name + suffix);
            auto turbo = reporter.nsPerPicture.find(std::string("decodeLibjpeg/") + name + suffix);
            if (ours == reporter.nsPerPicture.end() || turbo == reporter.nsPerPicture.end()) continue;
            std::printf("ratio %-18s %-24s vidsrc %.3f ms / libjpeg-turbo %.3f ms per picture = %.2f (target <= 1)\n",
                        name, suffix.find("threads") != std::string::npos ? "all cores (wall)" : "one core (processor)",
                        ours->second / 1e6, turbo->second / 1e6, ours->second / turbo->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
