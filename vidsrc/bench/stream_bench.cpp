// The decoder library's entry points on movie files:
//  - damaged files of growing size (every picture's size runs past the end
//    of the file): opening and decoding every second must stay linear, so
//    the time per MB is flat;
//  - reaching second 10, 100 and 1000 of a long movie made with vidpack,
//    with the skip (AmvSeekSecond) and without it (decoding and dropping
//    seconds, as a player does with a library that lacks the skip).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "testkit.h"
#include "vidpack.h"
#include "vidsrc.h"

namespace {

using Clock = std::chrono::steady_clock;

void put32(testkit::Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

AmvFileParam fileParam(const std::string& path) {
    AmvFileParam p;
    std::memset(&p, 0, sizeof p);
    std::strncpy(p.path, path.c_str(), sizeof p.path - 1);
    return p;
}

// Caller areas sized as the player sizes them.
struct Areas {
    explicit Areas(const AmvInfor& info)
        : audio(size_t(4) * size_t(info.audioRate)),
          pictures(size_t(2) * size_t(info.framesPerSecond) * size_t(info.width) * size_t(info.height) * 3),
          buf{1, audio.data(), &audioCount, pictures.data(), &pictureCount, 0} {}
    std::vector<int16_t> audio;
    std::vector<uint8_t> pictures;
    int32_t audioCount = 0, pictureCount = 0;
    AmvDecodeBuf buf;
};

// --- Damaged files of growing size ----------------------------------------

const std::string& damagedFile(int pictures) {
    static std::map<int, std::string> made;
    auto it = made.find(pictures);
    if (it != made.end()) return it->second;
    testkit::Bytes file = testkit::flatMovie(160, 120, 12, 8000, pictures, 666);
    for (size_t at = 316; at + 8 <= file.size();) {
        const uint32_t size = le32(&file[at + 4]);
        if (std::memcmp(&file[at], "00dc", 4) == 0) put32(file, at + 4, 0x7FFFFFF0u);
        at += 8 + size;
    }
    std::string path = testkit::tempPath("bench_damaged_" + std::to_string(pictures) + ".amv");
    testkit::writeFile(path, file);
    return made.emplace(pictures, path).first->second;
}


void decodeDamaged(benchmark::State& state) {
    const int pictures = int(state.range(0));
    const std::string& path = damagedFile(pictures);
    const double bytes = double(testkit::readFile(path).size());
    for (auto _ : state) {
        AmvFileParam param = fileParam(path);
        AmvInfor* info = AmvInforInit(&param);
        if (!info) {
            state.SkipWithError("not opened");
            break;
        }
        Areas areas(*info);
        while (AmvDecoder(&areas.buf, &param, info) != AMV_DECODE_END) {
        }
        AmvClose(info);
    }
    state.counters["MB"] = bytes / 1e6;
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
}
BENCHMARK(decodeDamaged)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

// --- Reaching a second of a long movie --------------------------------------

const int kLongSeconds = 1010, kLongFps = 12, kLongWidth = 160, kLongHeight = 120, kLongRate = 8000;

// 1010 seconds at 160 x 120, 12 pictures/s, made with vidpack from a grainy
// test pattern (twelve pictures, encoded anew every second) and a tone.
const std::string& longMovie() {
    static std::string path;
    if (!path.empty()) return path;
    AmvEncParam param{kLongRate, 1, 16, kLongRate, 0, kLongWidth, kLongHeight, kLongFps, 0, 0, 0, 0,
                      int32_t((0 << 16) | (16 << 8) | 50)};
    AmvEncState state{};
    AmvEncoderInit(&param, &state);
    testkit::Bytes pictures;
    for (int i = 0; i < kLongFps; ++i) {
        testkit::Bytes p = testkit::testPattern(kLongWidth, kLongHeight, i);
        pictures.insert(pictures.end(), p.begin(), p.end());
    }
    std::vector<int16_t> sound(kLongRate);
    for (size_t n = 0; n < sound.size(); ++n) sound[n] = int16_t((n * 37) % 4000);
    testkit::Bytes out(size_t(AmvMaxEncoderOutput(kLongWidth, kLongHeight, kLongFps, kLongRate)));
    path = testkit::tempPath("bench_long_movie.amv");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    testkit::Bytes header(AMV_HEADER_BYTES);
    AmvHeaderEncoder(nullptr, header.data());
    std::fwrite(header.data(), 1, header.size(), f);
    for (int s = 0; s < kLongSeconds; ++s) {
        AmvEncInput input{0, sound.data(), kLongFps, pictures.data()};
        int32_t n = AmvEncoder(&input, out.data(), &state);
        std::fwrite(out.data(), 1, size_t(n), f);
    }
    std::fclose(f);
    AmvEncoderClose(&state);
    return path;
}


void openLongMovie(benchmark::State& state) {
    const std::string& path = longMovie();
    for (auto _ : state) {
        AmvFileParam param = fileParam(path);
        AmvInfor* info = AmvInforInit(&param);
        benchmark::DoNotOptimize(info);
        AmvClose(info);
    }
}
BENCHMARK(openLongMovie)->Unit(benchmark::kMillisecond);

// Time of the skip alone, from second 0 to the target; then of the skip and
// the decode of the target second.
void reachWithSkip(benchmark::State& state) {
    const int32_t target = int32_t(state.range(0));
    AmvFileParam param = fileParam(longMovie());
    AmvInfor* info = AmvInforInit(&param);
    Areas areas(*info);
    double skipNs = 0, withDecodeNs = 0;
    for (auto _ : state) {
        AmvSeekSecond(info, 0);
        auto t0 = Clock::now();
        int32_t landed = AmvSeekSecond(info, target);
        auto t1 = Clock::now();
        AmvDecoder(&areas.buf, &param, info);
        auto t2 = Clock::now();
        if (landed != target || areas.pictureCount != kLongFps) state.SkipWithError("did not land");
        skipNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        withDecodeNs += std::chrono::duration<double, std::nano>(t2 - t0).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    AmvClose(info);
    const double n = double(state.iterations());
    state.counters["skip_us"] = skipNs / n / 1e3;
    state.counters["skip_and_decode_ms"] = withDecodeNs / n / 1e6;
}
BENCHMARK(reachWithSkip)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// What a player does without the skip: open, decode and drop `target`
// seconds (the second itself not included).
void reachWithoutSkip(benchmark::State& state) {
    const int target = int(state.range(0));
    AmvFileParam param = fileParam(longMovie());
    AmvInfor* info = AmvInforInit(&param);
    Areas areas(*info);
    for (auto _ : state) {
        state.PauseTiming();
        AmvSeekSecond(info, 0);
        state.ResumeTiming();
        for (int s = 0; s < target; ++s) AmvDecoder(&areas.buf, &param, info);
    }
    AmvClose(info);
}
BENCHMARK(reachWithoutSkip)->Arg(10)->Arg(100)->Arg(1000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
