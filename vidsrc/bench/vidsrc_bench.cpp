// Picture decoding speed: the same pictures decoded by vidsrc and by
// libjpeg-turbo (wrapped in standard JPEG headers), at 320x240 and
// 1280x960. After the runs, the ratio vidsrc / libjpeg-turbo per size is
// printed; the target is at most 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "picture_decoder.h"
#include "testkit.h"

namespace {

struct Corpus {
    int width, height;
    std::vector<testkit::Bytes> payloads;  // AMV pictures
    std::vector<testkit::Bytes> jpegs;     // the same, with standard headers
};

const Corpus& corpus(int width, int height) {
    static std::map<int, Corpus> cache;
    auto it = cache.find(width);
    if (it != cache.end()) return it->second;
    Corpus c{width, height, {}, {}};
    for (int frame = 0; frame < 8; ++frame) {
        testkit::Bytes payload = testkit::libjpegAmvPayload(testkit::testPattern(width, height, frame * 5), width, height);
        c.jpegs.push_back(testkit::wrapStandardJpeg(payload, width, height));
        c.payloads.push_back(std::move(payload));
    }
    return cache.emplace(width, std::move(c)).first->second;
}

void decodeVidsrc(benchmark::State& state, int width, int height) {
    const Corpus& c = corpus(width, height);
    vidsrc::PictureDecoder decoder(width, height);
    std::vector<uint8_t> picture(decoder.pictureBytes());
    size_t i = 0;
    for (auto _ : state) {
        const testkit::Bytes& p = c.payloads[i++ % c.payloads.size()];
        vidsrc::PictureResult r = decoder.decode(p.data(), p.size(), picture.data());
        if (!r.complete()) state.SkipWithError("picture did not decode");
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void decodeLibjpeg(benchmark::State& state, int width, int height) {
    const Corpus& c = corpus(width, height);
    // Default libjpeg-turbo decoding (accurate integer transform, fancy
    // upsampling) into a reused buffer, as vidsrc decodes into one.
    testkit::Bytes picture(size_t(width) * size_t(height) * 3);
    size_t i = 0;
    for (auto _ : state) {
        int w = 0, h = 0;
        if (!testkit::libjpegDecodeInto(c.jpegs[i++ % c.jpegs.size()], picture, w, h) || w != width)
            state.SkipWithError("libjpeg failed");
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK_CAPTURE(decodeVidsrc, 320x240, 320, 240);
BENCHMARK_CAPTURE(decodeLibjpeg, 320x240, 320, 240);
BENCHMARK_CAPTURE(decodeVidsrc, 1280x960, 1280, 960);
BENCHMARK_CAPTURE(decodeLibjpeg, 1280x960, 1280, 960);

// Console output as usual, plus the time per picture of every run kept for
// the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            nsPerPicture[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> nsPerPicture;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"320x240", "1280x960"}) {
        auto ours = reporter.nsPerPicture.find(std::string("decodeVidsrc/") + size);
        auto turbo = reporter.nsPerPicture.find(std::string("decodeLibjpeg/") + size);
        if (ours == reporter.nsPerPicture.end() || turbo == reporter.nsPerPicture.end()) continue;
        std::printf("ratio %s: vidsrc %.3f ms / libjpeg-turbo %.3f ms per picture = %.2f (target <= 2)\n", size,
                    ours->second / 1e6, turbo->second / 1e6, ours->second / turbo->second);
    }
    benchmark::Shutdown();
    return 0;
}
