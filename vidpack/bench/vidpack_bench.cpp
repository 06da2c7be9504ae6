// Picture coding speed: vidpack (with the kernels chosen for this processor)
// against libjpeg-turbo on the same BGR pictures (quality 75, 4:2:0, integer
// slow DCT, standard Huffman tables, one compress object reused), on a
// smooth scene and on pictures of fine detail under strong grain (the
// entropy coder's hard case); each of vidpack's code paths alone; a second
// of 1280x960 at 25 pictures/s through AmvEncoder on one thread and on all;
// and the sound coder's sample rate. The summary at the end gives processor
// time per picture on one core and the wall time of a second on all cores,
// each the fastest of the repetitions, with the machine's load.
//
//   scripts/bench                       (all)
//   build/release/bin/vidpack_bench --benchmark_repetitions=5
//   build/release/bin/vidpack_bench --benchmark_filter=320x240
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "audio/audio_resampler.h"
#include "audio/sound_coder.h"
#include "encoder_internal.h"
#include "video/video_coder.h"

namespace {

constexpr int kPictures = 8;   // distinct pictures cycled through per size

enum class Content { Smooth, Grain };

const char *ContentName(Content content)
{
    return content == Content::Smooth ? "smooth" : "grain";
}

// A photograph-like scene: smooth colour gradients, a few hard edges and
// mild texture, different for each of the pictures.
void MakeSmoothPicture(int width, int height, int n, uint32_t &noise, uint8_t *pixel)
{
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
            *pixel++ = static_cast<uint8_t>(std::min(255, std::max(0, b)));
            *pixel++ = static_cast<uint8_t>(std::min(255, std::max(0, g)));
            *pixel++ = static_cast<uint8_t>(std::min(255, std::max(0, r)));
        }
    }
}

// Fine detail (a one-pixel pattern) under strong grain, independent per
// channel: the decoder benchmark's detailed pictures.
void MakeGrainPicture(int width, int height, int n, uint32_t &noise, uint8_t *pixel)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1103515245u + 12345u;
                const int grain = static_cast<int>((noise >> 16) % 61) - 30;
                const int base = ((x + y + n) % 3) * 50 + ((x * 7 + y * 3 + c * 11) % 13) * 6 + 40;
                *pixel++ = static_cast<uint8_t>(std::min(255, std::max(0, base + grain)));
            }
}

std::vector<uint8_t> MakePictures(int width, int height, Content content, int count = kPictures)
{
    const size_t pictureBytes = static_cast<size_t>(width) * height * 3;
    std::vector<uint8_t> pixels(pictureBytes * count);
    uint32_t noise = 12345;
    for (int n = 0; n < count; ++n) {
        if (content == Content::Smooth)
            MakeSmoothPicture(width, height, n % kPictures, noise, pixels.data() + n * pictureBytes);
        else
            MakeGrainPicture(width, height, n % kPictures, noise, pixels.data() + n * pictureBytes);
    }
    return pixels;
}

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{160, 120}, {320, 240}, {1280, 960}};
constexpr Content kContents[] = {Content::Smooth, Content::Grain};

std::string SizeName(const Size &size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string PictureSetName(Content content, const Size &size)
{
    return std::string(ContentName(content)) + "/" + SizeName(size);
}

// The second of pictures through AmvEncoder.
constexpr Size kSecondSize = {1280, 960};
constexpr int kSecondPictures = 25;
const char *const kSecondOneThread = "AmvEncoder-second/1280x960@25/one-thread";
const char *const kSecondAllThreads = "AmvEncoder-second/1280x960@25/all-threads";
const char *const kSecondSideBySide = "AmvEncoder-second/1280x960@25/side-by-side";

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Prints the usual console output, then the summary: processor time per
// picture of both coders and their ratio for every picture set, and the
// wall time of a second on one thread and on all, each the fastest of the
// repetitions (the build machines are shared: the slower runs measure the
// neighbours as well).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            // By the name registered, without suffixes such as /real_time.
            const std::string &name = run.run_name.function_name;
            Keep(cpuMicroseconds_, name, run.GetAdjustedCPUTime() / unit * 1e6);
            Keep(wallMilliseconds_, name, run.GetAdjustedRealTime() / unit * 1e3);
            for (const auto &counter : run.counters)
                Keep(counters_, name + "/" + counter.first, counter.second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nOne core: processor time per picture (fastest run)\n%-18s %12s %18s %15s\n", "pictures",
                    "vidpack us", "libjpeg-turbo us", "vidpack/turbo");
        for (Content content : kContents)
            for (const Size &size : kSizes) {
                const std::string name = PictureSetName(content, size);
                const auto ours = cpuMicroseconds_.find("vidpack/" + name);
                const auto theirs = cpuMicroseconds_.find("libjpeg-turbo/" + name);
                if (ours == cpuMicroseconds_.end() || theirs == cpuMicroseconds_.end())
                    continue;
                std::printf("%-18s %12.1f %18.1f %15.2f   (goal <= 0.50)\n", name.c_str(), ours->second,
                            theirs->second, ours->second / theirs->second);
            }
        const auto one = wallMilliseconds_.find(kSecondOneThread);
        const auto all = wallMilliseconds_.find(kSecondAllThreads);
        if (one != wallMilliseconds_.end() && all != wallMilliseconds_.end()) {
            std::printf("\nAll cores: wall time of a second of 1280x960 at 25 pictures/s through AmvEncoder "
                        "(fastest run)\n");
            std::printf("one thread %.1f ms, all %u threads %.1f ms, ratio %.2f   (goal <= 0.55)\n", one->second,
                        std::thread::hardware_concurrency(), all->second, all->second / one->second);
            const auto oneCpu = cpuMicroseconds_.find(kSecondOneThread);
            const auto allCpu = cpuMicroseconds_.find(kSecondAllThreads);
            std::printf("processor time of all threads together: one thread %.1f ms, all threads %.1f ms\n",
                        oneCpu->second / 1e3, allCpu->second / 1e3);
            const auto turbo = cpuMicroseconds_.find("libjpeg-turbo/" + PictureSetName(Content::Smooth, kSecondSize));
            if (turbo != cpuMicroseconds_.end())
                std::printf("libjpeg-turbo, the same 25 pictures one after another: %.1f ms of processor time\n",
                            turbo->second * kSecondPictures / 1e3);
        }
        const auto fastestOne = counters_.find(std::string(kSecondSideBySide) + "/one_thread_ms");
        const auto fastestAll = counters_.find(std::string(kSecondSideBySide) + "/all_threads_ms");
        const auto medianRatio = counters_.find(std::string(kSecondSideBySide) + "/median_pair_ratio");
        if (fastestOne != counters_.end() && fastestAll != counters_.end() && medianRatio != counters_.end()) {
            std::printf("\nThe same, calls on one thread and on all taking turns (the machine's load hits both "
                        "alike):\nfastest call one thread %.1f ms, all threads %.1f ms, ratio %.2f; lowest median "
                        "of the pairs' ratios %.2f   (goal <= 0.55)\n",
                        fastestOne->second, fastestAll->second, fastestAll->second / fastestOne->second,
                        medianRatio->second);
        }
        std::printf("\nload average (1, 5, 15 min) at the end: %s; %u processors\n", LoadAverage().c_str(),
                    std::thread::hardware_concurrency());
        std::fflush(stdout);
    }

private:
    static void Keep(std::map<std::string, double> &fastest, const std::string &name, double value)
    {
        const auto known = fastest.find(name);
        if (known == fastest.end() || value < known->second)
            fastest[name] = value;
    }

    std::map<std::string, double> cpuMicroseconds_;
    std::map<std::string, double> wallMilliseconds_;
    std::map<std::string, double> counters_;   // the lowest value of each counter
};

// vidpack's picture coder with the given kernels (the ones chosen for this
// processor, or a fixed set for comparison).
void BM_Vidpack(benchmark::State &state, Content content, Size size, const vidpack::video::VideoKernels *kernels)
{
    const vidpack::PictureGeometry *geometry = vidpack::FindPictureGeometry(size.width, size.height);
    const std::vector<uint8_t> pictures = MakePictures(size.width, size.height, content);
    const size_t pictureBytes = vidpack::PictureBytes(*geometry);
    std::vector<uint8_t> out(AMV_MAX_VIDEO_PAYLOAD(size.width, size.height));
    size_t bytes = 0;
    int n = 0;
    for (auto _ : state) {
        bytes += vidpack::video::EncodePicture(pictures.data() + n * pictureBytes, *geometry, out.data(), *kernels);
        n = (n + 1) % kPictures;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_picture"] = static_cast<double>(bytes) / state.iterations();
}

void BM_LibjpegTurbo(benchmark::State &state, Content content, Size size)
{
    const std::vector<uint8_t> pictures = MakePictures(size.width, size.height, content);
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

// A second of 25 smooth 1280x960 pictures and 22050 Hz stereo sound, set up
// for AmvEncoder calls.
struct SecondOfPictures {
    static constexpr int kRate = 22050;
    AmvEncState encState{};
    std::vector<uint8_t> pictures = MakePictures(kSecondSize.width, kSecondSize.height, Content::Smooth, kSecondPictures);
    std::vector<int16_t> sound = std::vector<int16_t>(kRate * 2);
    std::vector<uint8_t> out;

    SecondOfPictures()
    {
        AmvEncParam param{kRate, 2, 16, kRate, 0, kSecondSize.width, kSecondSize.height, kSecondPictures, 0, 0, 0, 0, 0};
        AmvEncoderInit(&param, &encState);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = static_cast<int16_t>(9000 * std::sin(static_cast<double>(i) * 0.0313));
        // Room for the pictures uncoded, far more than they code to.
        out.resize(pictures.size() + sound.size() * 2);
    }
    ~SecondOfPictures() { AmvEncoderClose(&encState); }

    // One AmvEncoder call with VIDPACK_THREADS set to 1 or unset (one
    // thread per processor); returns its bytes.
    size_t Encode(bool oneThread)
    {
        if (oneThread)
            setenv("VIDPACK_THREADS", "1", 1);
        else
            unsetenv("VIDPACK_THREADS");
        const AmvEncInput input{0, sound.data(), kSecondPictures, pictures.data()};
        const int32_t bytes = AmvEncoder(&input, out.data(), &encState);
        benchmark::DoNotOptimize(out.data());
        unsetenv("VIDPACK_THREADS");
        return static_cast<size_t>(bytes);
    }
};

// One AmvEncoder call on one thread or on all. Wall time is the figure.
void BM_Second(benchmark::State &state, bool oneThread)
{
    SecondOfPictures second;
    size_t bytes = 0;
    for (auto _ : state)
        bytes += second.Encode(oneThread);
    state.counters["bytes_per_second"] = static_cast<double>(bytes) / state.iterations();
}

// Calls on one thread and on all taking turns, each timed on its own: on a
// shared machine the neighbours' load then falls on both alike. Counters: the
// fastest call of each kind and the median of the ratios of the pairs.
void BM_SecondSideBySide(benchmark::State &state)
{
    SecondOfPictures second;
    std::vector<double> one, all, ratios;
    auto timed = [&](bool oneThread) {
        const auto start = std::chrono::steady_clock::now();
        second.Encode(oneThread);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        one.push_back(timed(true));
        all.push_back(timed(false));
        ratios.push_back(all.back() / one.back());
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["one_thread_ms"] = *std::min_element(one.begin(), one.end());
    state.counters["all_threads_ms"] = *std::min_element(all.begin(), all.end());
    state.counters["median_pair_ratio"] = ratios[ratios.size() / 2];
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
    std::printf("command:");
    for (int i = 0; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\nload average (1, 5, 15 min) at the start: %s\n", LoadAverage().c_str());
    for (Content content : kContents)
        for (const Size &size : kSizes) {
            const std::string name = PictureSetName(content, size);
            benchmark::RegisterBenchmark(("vidpack/" + name).c_str(), BM_Vidpack, content, size,
                                         &vidpack::video::SelectedKernels());
            benchmark::RegisterBenchmark(("libjpeg-turbo/" + name).c_str(), BM_LibjpegTurbo, content, size);
        }
    // Processor time of the whole process, all threads together: what the
    // threads cost beyond one thread's work.
    benchmark::RegisterBenchmark(kSecondOneThread, BM_Second, true)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kSecondAllThreads, BM_Second, false)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kSecondSideBySide, BM_SecondSideBySide)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    // The other code paths, for comparison on this processor.
    const vidpack::video::VideoKernels *paths[] = {&vidpack::video::ScalarKernels(), vidpack::video::Sse2Kernels(),
                                                   vidpack::video::Avx2Kernels()};
    for (const vidpack::video::VideoKernels *kernels : paths) {
        if (!kernels)
            continue;
        for (Content content : kContents)
            for (const Size &size : kSizes)
                benchmark::RegisterBenchmark(
                    ("vidpack-" + std::string(kernels->name) + "/" + PictureSetName(content, size)).c_str(),
                    BM_Vidpack, content, size, kernels);
    }
    benchmark::RegisterBenchmark("sound/44100-stereo-to-22050-adpcm", BM_Sound44100StereoTo22050);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
