// Picture coding speed: vidpack against libjpeg-turbo on the same BGR
// pictures (quality 75, 4:2:0, integer slow DCT, standard Huffman tables,
// one compress object reused), plus the sound coder's sample rate.
//
//   scripts/bench                       (all)
//   build/release/bin/vidpack_bench --benchmark_filter=320x240
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "audio/audio_resampler.h"
#include "audio/sound_coder.h"
#include "encoder_internal.h"
#include "video/video_coder.h"

namespace {

constexpr int kPictures = 8;   // distinct pictures cycled through per size

// A photograph-like scene: smooth colour gradients, a few hard edges and
// mild texture, different for each of the pictures.
std::vector<uint8_t> MakePictures(int width, int height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3 * kPictures);
    uint32_t noise = 12345;
    size_t i = 0;
    for (int n = 0; n < kPictures; ++n) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
                const bool inBox = std::fabs(u - 0.3 - 0.05 * n) < 0.15 && std::fabs(v - 0.5) < 0.2;
                const double wave = 40.0 * std::sin(12.0 * u + 7.0 * v + n);
                noise = noise * 1664525u + 1013904223u;
                const int grain = static_cast<int>(noise >> 28) - 8;
                const int b = static_cast<int>(60 + 120 * v + wave) + grain + (inBox ? 80 : 0);
                const int g = static_cast<int>(90 + 100 * u * v - wave) + grain;
                const int r = static_cast<int>(200 - 150 * u + wave * 0.5) + grain - (inBox ? 60 : 0);
                pixels[i++] = static_cast<uint8_t>(std::min(255, std::max(0, b)));
                pixels[i++] = static_cast<uint8_t>(std::min(255, std::max(0, g)));
                pixels[i++] = static_cast<uint8_t>(std::min(255, std::max(0, r)));
            }
        }
    }
    return pixels;
}

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{160, 120}, {320, 240}, {1280, 960}};

// Prints the usual console output, then a table of CPU microseconds per
// picture of both coders and their ratio for every size (CPU time: the
// build machines are shared, wall time swings with their load).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                microseconds_[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time per picture\n%-10s %16s %22s %16s\n", "size", "vidpack us", "libjpeg-turbo us",
                    "vidpack/turbo");
        for (const Size &size : kSizes) {
            const std::string name = SizeName(size);
            const auto ours = microseconds_.find("vidpack/" + name);
            const auto theirs = microseconds_.find("libjpeg-turbo/" + name);
            if (ours == microseconds_.end() || theirs == microseconds_.end())
                continue;
            std::printf("%-10s %16.1f %22.1f %16.2f\n", name.c_str(), ours->second, theirs->second,
                        ours->second / theirs->second);
        }
        std::fflush(stdout);
    }

    static std::string SizeName(const Size &size)
    {
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    }

private:
    std::map<std::string, double> microseconds_;
};

void BM_Vidpack(benchmark::State &state, Size size)
{
    const vidpack::PictureGeometry *geometry = vidpack::FindPictureGeometry(size.width, size.height);
    const std::vector<uint8_t> pictures = MakePictures(size.width, size.height);
    const size_t pictureBytes = vidpack::PictureBytes(*geometry);
    std::vector<uint8_t> out(AMV_MAX_VIDEO_PAYLOAD(size.width, size.height));
    size_t bytes = 0;
    int n = 0;
    for (auto _ : state) {
        bytes += vidpack::video::EncodePicture(pictures.data() + n * pictureBytes, *geometry, out.data());
        n = (n + 1) % kPictures;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_picture"] = static_cast<double>(bytes) / state.iterations();
}

void BM_LibjpegTurbo(benchmark::State &state, Size size)
{
    const std::vector<uint8_t> pictures = MakePictures(size.width, size.height);
    const size_t pictureBytes = static_cast<size_t>(size.width) * size.height * 3;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    cinfo.image_width = static_cast<JDIMENSION>(size.width);
    cinfo.image_height = static_cast<JDIMENSION>(size.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);            // YCbCr 4:2:0, standard Huffman tables
    jpeg_set_quality(&cinfo, 75, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;

    std::vector<uint8_t> buffer(pictureBytes * 2 + 65536);
    size_t bytes = 0;
    int n = 0;
    for (auto _ : state) {
        unsigned char *dest = buffer.data();
        unsigned long destBytes = buffer.size();
        jpeg_mem_dest(&cinfo, &dest, &destBytes);
        jpeg_start_compress(&cinfo, TRUE);
        const uint8_t *picture = pictures.data() + n * pictureBytes;
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(picture + cinfo.next_scanline * size.width * 3);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        bytes += destBytes;
        n = (n + 1) % kPictures;
        benchmark::DoNotOptimize(buffer.data());
    }
    jpeg_destroy_compress(&cinfo);
    state.counters["bytes_per_picture"] = static_cast<double>(bytes) / state.iterations();
}

// One second of 44100 Hz stereo to 22050 Hz ADPCM in 12 shares, as the
// encoder does it for 12 pictures per second.
void BM_Sound44100StereoTo22050(benchmark::State &state)
{
    constexpr int kRate = 44100, kShares = 12;
    std::vector<int16_t> sound(kRate * 2);
    for (int i = 0; i < kRate; ++i) {
        sound[2 * i] = static_cast<int16_t>(9000 * std::sin(i * 0.0627));
        sound[2 * i + 1] = static_cast<int16_t>(7000 * std::sin(i * 0.0311));
    }
    AudioResampler *resampler = vidpack::audio::CreateAudioResampler(1, 2, 22050, kRate);
    AmvEncState encState{};
    std::vector<uint8_t> payload(kRate);
    for (auto _ : state) {
        const int share = kRate / kShares;
        for (int k = 0; k < kShares; ++k) {
            const int frames = k + 1 < kShares ? share : kRate - (kShares - 1) * share;
            vidpack::audio::EncodeSoundShare(*resampler, sound.data() + 2 * k * share, frames, encState,
                                             payload.data());
        }
        benchmark::DoNotOptimize(payload.data());
    }
    state.counters["input_samples_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRate, benchmark::Counter::kIsRate);
    vidpack::audio::DestroyAudioResampler(resampler);
}

}  // namespace

int main(int argc, char **argv)
{
    for (const Size &size : kSizes) {
        const std::string name = RatioReporter::SizeName(size);
        benchmark::RegisterBenchmark(("vidpack/" + name).c_str(), BM_Vidpack, size);
        benchmark::RegisterBenchmark(("libjpeg-turbo/" + name).c_str(), BM_LibjpegTurbo, size);
    }
    benchmark::RegisterBenchmark("sound/44100-stereo-to-22050-adpcm", BM_Sound44100StereoTo22050);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
