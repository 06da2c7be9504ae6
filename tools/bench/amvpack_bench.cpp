// amvpack against the encoder alone. For each case it writes a YUV4MPEG2
// stream of textured, moving pictures, runs the amvpack program beside this
// one on it, and prints side by side: amvpack's whole-run CPU time per
// picture (all threads), the encoder's own CPU time per picture for the same
// output pictures (AmvEncoder alone, on pictures prepared beforehand), their
// ratio, and amvpack's wall time against the encoder's own time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <memory>

#include "media_input.h"
#include "picture_fit.h"
#include "vidpack.h"

namespace {

struct Case {
    const char* name;
    int inWidth, inHeight, outWidth, outHeight, pictures;
};

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr int kDistinctPictures = 25;  // one second; the stream repeats them
// Runs per case; the fastest counts, since on a shared machine the others
// mostly measure the neighbours.
constexpr int kRuns = 5;

// Smooth gradients with fine texture that move from picture to picture:
// work for the encoder like filmed material, unlike flat colour.
std::vector<std::vector<uint8_t>> makeFrames(const Case& c) {
    const int cw = (c.inWidth + 1) / 2, ch = (c.inHeight + 1) / 2;
    std::vector<std::vector<uint8_t>> frames;
    for (int t = 0; t < kDistinctPictures; ++t) {
        std::vector<uint8_t> frame(size_t(c.inWidth) * size_t(c.inHeight) + 2 * size_t(cw) * size_t(ch));
        size_t at = 0;
        for (int y = 0; y < c.inHeight; ++y)
            for (int x = 0; x < c.inWidth; ++x)
                frame[at++] = uint8_t(40 + (x + 2 * t) * 150 / c.inWidth + (y * 40) / c.inHeight +
                                      (((x * 7 + y * 13 + t * 3) ^ (x >> 2)) & 15));
        for (int p = 0; p < 2; ++p)
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) frame[at++] = uint8_t(128 + (p ? 40 : -30) * (x + t) / cw + (y & 3));
        frames.push_back(std::move(frame));
    }
    return frames;
}

// CPU and wall seconds of one amvpack run that reads the stream from a pipe
// (so no disk cache is measured); this process writes the stream.
bool runAmvpack(const std::string& tool, const std::vector<std::vector<uint8_t>>& frames, const std::string& out,
                const Case& c, double& cpu, double& wall) {
    const std::string size = std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(pipeEnds[0], 0);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl(tool.c_str(), "amvpack", "--quiet", "--size", size.c_str(), "-", out.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(pipeEnds[0]);
    std::string header = "YUV4MPEG2 W" + std::to_string(c.inWidth) + " H" + std::to_string(c.inHeight) +
                         " F25:1 Ip A1:1 C420jpeg\n";
    bool written = write(pipeEnds[1], header.data(), header.size()) == ssize_t(header.size());
    for (int i = 0; i < c.pictures && written; ++i) {
        const std::vector<uint8_t>& f = frames[size_t(i % kDistinctPictures)];
        written = write(pipeEnds[1], "FRAME\n", 6) == 6;
        for (size_t at = 0; written && at < f.size();) {
            const ssize_t n = write(pipeEnds[1], f.data() + at, f.size() - at);
            written = n > 0;
            at += size_t(n > 0 ? n : 0);
        }
    }
    close(pipeEnds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU seconds of AmvEncoder alone on the same output pictures, one call per
// second of 25 pictures, silence at 22050 Hz as amvpack uses.
double encoderSeconds(const std::vector<std::vector<uint8_t>>& frames, const Case& c) {
    amvtools::RawPicture raw;
    raw.layout = amvtools::PixelLayout::Yuv420;
    raw.width = c.inWidth;
    raw.height = c.inHeight;
    const size_t luma = size_t(c.inWidth) * size_t(c.inHeight), chroma = size_t((c.inWidth + 1) / 2);
    raw.strides[0] = size_t(c.inWidth);
    raw.strides[1] = raw.strides[2] = chroma;
    const size_t pictureBytes = size_t(c.outWidth) * size_t(c.outHeight) * 3;
    std::vector<uint8_t> pictures(pictureBytes * kDistinctPictures);
    amvtools::PictureFitter fitter(raw, amvtools::Ratio{1, 1}, c.outWidth, c.outHeight);
    for (int i = 0; i < kDistinctPictures; ++i) {
        raw.planes[0] = frames[size_t(i)].data();
        raw.planes[1] = raw.planes[0] + luma;
        raw.planes[2] = raw.planes[1] + chroma * size_t((c.inHeight + 1) / 2);
        fitter.fit(raw, &pictures[size_t(i) * pictureBytes]);
    }
    AmvEncParam param{};
    param.inputSampleRate = 22050;
    param.inputChannels = 1;
    param.bitsPerSample = 16;
    param.outputSampleRate = 22050;
    param.width = c.outWidth;
    param.height = c.outHeight;
    param.framesPerSecond = 25;
    AmvEncState state{};
    AmvEncoderInit(&param, &state);
    std::vector<int16_t> sound(22050);
    std::vector<uint8_t> out(size_t(AmvMaxEncoderOutput(c.outWidth, c.outHeight, 25, 22050)));
    const double start = cpuSeconds();
    for (int done = 0; done < c.pictures; done += kDistinctPictures) {
        AmvEncInput input{0, sound.data(), std::min(kDistinctPictures, c.pictures - done), pictures.data()};
        AmvEncoder(&input, out.data(), &state);
    }
    const double spent = cpuSeconds() - start;
    AmvEncoderClose(&state);
    return spent;
}

}  // namespace

int main(int argc, char** argv) {
    // amvpack codes its pictures on one thread, so the encoder's own figure
    // is taken on one thread too (AmvEncoder would use every processor).
    setenv("VIDPACK_THREADS", "1", 1);
    const std::string self = argv[0];
    const std::string tool = self.substr(0, self.find_last_of('/') + 1) + "amvpack";
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp ? tmp : "/tmp") + "/amvpack_bench_" + std::to_string(getpid());
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return 1;
    // An argument picks the cases whose name holds it ("320x240 ->").
    const std::string only = argc > 1 && argv[1][0] != '-' ? argv[1] : "";
    const Case cases[] = {
        {"640x480 -> 320x240", 640, 480, 320, 240, 500},
        {"320x240 -> 320x240", 320, 240, 320, 240, 500},
        {"1920x1080 -> 1280x960", 1920, 1080, 1280, 960, 500},
    };
    std::printf("amvpack on 20 s of 25 pictures/s, 4:2:0 YUV4MPEG2 through a pipe; best of %d runs\n", kRuns);
    std::printf("%-24s %8s %16s %16s %7s %9s %9s %8s\n", "case", "pictures", "amvpack CPU/pic", "encoder CPU/pic",
                "ratio", "wall", "encoder", "wall/enc");
    int failures = 0;
    for (const Case& c : cases) {
        if (std::string(c.name).find(only) == std::string::npos) continue;
        const std::string out = dir + "/output.amv";
        const std::vector<std::vector<uint8_t>> frames = makeFrames(c);
        double bestCpu = 1e9, bestWall = 1e9, encoder = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            double cpu = 0, wall = 0;
            if (!runAmvpack(tool, frames, out, c, cpu, wall)) {
                std::fprintf(stderr, "amvpack_bench: amvpack failed on %s\n", c.name);
                ++failures;
                break;
            }
            bestCpu = std::min(bestCpu, cpu);
            bestWall = std::min(bestWall, wall);
            encoder = std::min(encoder, encoderSeconds(frames, c));
        }
        std::printf("%-24s %8d %13.3f ms %13.3f ms %6.2fx %7.3f s %7.3f s %7.2fx\n", c.name, c.pictures,
                    1e3 * bestCpu / c.pictures, 1e3 * encoder / c.pictures, bestCpu / encoder, bestWall, encoder,
                    bestWall / encoder);
        std::remove(out.c_str());
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return failures ? 1 : 0;
}
