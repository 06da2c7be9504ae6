// amvpack: encodes pictures (YUV4MPEG2 or numbered BMP/PPM frames) and sound
// (16-bit PCM WAV, or silence) into an AMV movie with the vidpack library.
// The movie is written to a temporary file beside the output and renamed
// only when complete, so a failed run leaves no partial .amv behind; a pipe
// or device given as the output is written in place.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "amv_container.h"
#include "media_input.h"
#include "output_file.h"
#include "picture_fit.h"
#include "progress.h"
#include "vidpack.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "usage: amvpack [options] INPUT OUTPUT.amv\n"
    "  INPUT            a YUV4MPEG2 file (8-bit 4:2:0 or 4:4:4), \"-\" for YUV4MPEG2 on\n"
    "                   standard input, or a folder of numbered .bmp/.ppm frames\n"
    "  --audio FILE     sound from a 16-bit PCM WAV file (mono or stereo, any rate);\n"
    "                   silence when not given\n"
    "  --size WxH       picture size: 96x64, 128x96, 160x120, 176x144, 320x240,\n"
    "                   352x288, 640x480, 800x600, 1024x768 or 1280x960\n"
    "                   (default: the smallest that holds the input)\n"
    "  --fps N          frames per second (default: the YUV4MPEG2 rate; 12 for folders)\n"
    "  --rate HZ        sound rate of the movie (default 22050; never above the WAV's)\n"
    "  --quiet          no progress bar\n"
    "Inputs: pictures up to 8192 pixels a side and 7680x4320 pixels in all.\n"
    "The movie is written to OUTPUT.amv.amvpack-partial-XXXXXXXXXXXX beside the\n"
    "output and renamed when complete; an interrupted or failed run removes it,\n"
    "but a run killed with SIGKILL (or a power cut) leaves it there to delete.\n";

constexpr int kDefaultFolderFps = 12;
constexpr int kDefaultRate = 22050;

struct Options {
    std::string input, output, audio, size;
    int fps = 0;
    int rate = kDefaultRate;
    bool quiet = false;
};

// The temporary file, removed when the run is interrupted.
char g_tempPath[4096];

extern "C" void onSignal(int signal) {
#ifndef _WIN32
    if (g_tempPath[0]) unlink(g_tempPath);  // async-signal-safe
    _exit(128 + signal);
#else
    std::_Exit(128 + signal);
#endif
}

bool parseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < low || v > high) return false;
    value = int(v);
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "amvpack: error: %s\n", message.c_str());
    return 1;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "amvpack: %s\n%s", message.c_str(), kUsage);
    return 2;
}

void catchSignals() {
#ifdef _WIN32
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#else
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(signal, &action, nullptr);
#endif
}

// The sound of the movie: a WAV file read a second at a time, or silence.
struct SoundInput {
    amvtools::WavReader wav;
    bool silent = true;
    int rate = 0;
    int channels = 1;
};

// Writes the whole movie to `file`; returns an empty string or the error.
std::string encode(amvtools::PictureSource& pictures, SoundInput& sound, const Options& options,
                   const amvtools::FitSize& size, int fps, amvtools::OutputFile& output, long& pictureCount,
                   int& movieRate) {
    std::FILE* file = output.stream();
    AmvEncParam param{};
    param.inputSampleRate = sound.rate;
    param.inputChannels = sound.channels;
    param.bitsPerSample = 16;
    param.outputSampleRate = options.rate;
    param.width = size.width;
    param.height = size.height;
    param.framesPerSecond = fps;
    // Patched at the end when the output can seek back; else what the
    // input's size promises.
    const long expected = pictures.totalPictures();
    param.movieLength = expected > 0 ? vidsrc::packDuration((expected + fps - 1) / fps) : 0;
    AmvEncState state{};
    AmvEncoderInit(&param, &state);
    movieRate = sound.rate < options.rate ? sound.rate : options.rate;
    struct Closer {
        AmvEncState* s;
        ~Closer() { AmvEncoderClose(s); }
    } closer{&state};

    uint8_t header[AMV_HEADER_BYTES];
    int32_t headerBytes = AmvHeaderEncoder(nullptr, header);
    if (std::fwrite(header, 1, size_t(headerBytes), file) != size_t(headerBytes)) return "cannot write the output";

    const size_t pictureBytes = size_t(size.width) * size_t(size.height) * 3;
    const size_t secondSamples = size_t(sound.rate) * size_t(sound.channels);
    std::vector<uint8_t> second(pictureBytes * size_t(fps));
    std::vector<int16_t> soundSecond(secondSamples);
    // The worst case of a second, left uninitialised: only the pages the
    // encoder really writes are ever touched.
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(AmvMaxEncoderOutput(size.width, size.height, fps, sound.rate))]);
    std::unique_ptr<amvtools::PictureFitter> fitter;
    int fitWidth = 0, fitHeight = 0;
    amvtools::ProgressBar progress(pictures.totalPictures(), !options.quiet && amvtools::ProgressBar::stderrIsTerminal());
    amvtools::Picture picture;
    pictureCount = 0;
    for (;;) {
        int32_t count = 0;
        while (count < fps && pictures.next(picture)) {
            // Frames of a folder may differ in size; each size gets its fitter.
            if (!fitter || picture.width != fitWidth || picture.height != fitHeight) {
                fitter.reset(new amvtools::PictureFitter(picture.width, picture.height, size.width, size.height));
                fitWidth = picture.width;
                fitHeight = picture.height;
            }
            fitter->fit(picture, &second[size_t(count) * pictureBytes]);
            ++count;
        }
        if (!pictures.error().empty()) return pictures.error();
        if (count == 0) break;
        // One second of sound per call; past the end of the WAV, silence.
        const size_t got = sound.silent ? 0 : sound.wav.read(soundSecond.data(), size_t(sound.rate));
        std::fill(soundSecond.begin() + long(got * size_t(sound.channels)), soundSecond.end(), int16_t(0));
        AmvEncInput input{0, soundSecond.data(), count, second.data()};
        int32_t bytes = AmvEncoder(&input, out.get(), &state);
        if (bytes <= 0) return "the encoder refused the material";
        if (std::fwrite(out.get(), 1, size_t(bytes), file) != size_t(bytes)) return "cannot write the output (disk full?)";
        pictureCount += count;
        progress.update(pictureCount);
        if (count < fps) break;
    }
    progress.finish();
    if (pictureCount == 0) return "no frames in the input";
    if (!output.seekable()) return "";
    // The length word (offset 84): whole seconds, as the player counts them.
    const int32_t packed = vidsrc::packDuration((pictureCount + fps - 1) / fps);
    uint8_t le[4] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
    if (std::fseek(file, 84, SEEK_SET) != 0 || std::fwrite(le, 1, 4, file) != 4) return "cannot write the output";
    return "";
}

// The same, turning a failed allocation into a message.
std::string encodeGuarded(amvtools::PictureSource& pictures, SoundInput& sound, const Options& options,
                          const amvtools::FitSize& size, int fps, amvtools::OutputFile& output, long& pictureCount,
                          int& movieRate) {
    try {
        return encode(pictures, sound, options, size, fps, output, pictureCount, movieRate);
    } catch (const std::bad_alloc&) {
        return "out of memory for " + std::to_string(fps) + " pictures per second at " + std::to_string(size.width) +
               "x" + std::to_string(size.height) + "; a lower --fps or a smaller --size needs less";
    }
}

// Reads the command line into `o`; on a usage error returns false with the
// exit status in `status` (0 for --help).
bool parseArguments(int argc, char** argv, Options& o, int& status) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            status = 0;
            return false;
        } else if (arg == "--audio" || arg == "--size") {
            if (!next) return status = usageError(arg + " needs a value"), false;
            (arg == "--audio" ? o.audio : o.size) = argv[++i];
        } else if (arg == "--fps") {
            if (!next || !parseInt(argv[++i], 1, vidsrc::kMaxFramesPerSecond, o.fps))
                return status = usageError("--fps needs a whole number from 1 to " +
                                           std::to_string(vidsrc::kMaxFramesPerSecond)),
                       false;
        } else if (arg == "--rate") {
            if (!next || !parseInt(argv[++i], 1000, 192000, o.rate))
                return status = usageError("--rate needs a rate from 1000 to 192000 Hz"), false;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return status = usageError("unknown option \"" + arg + "\""), false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return status = usageError("give one input and one output"), false;
    o.input = positional[0];
    o.output = positional[1];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int status = 0;
    if (!parseArguments(argc, argv, o, status)) return status;

    std::string error;
    std::unique_ptr<amvtools::PictureSource> pictures;
    std::error_code ec;
    if (o.input != "-" && std::filesystem::is_directory(o.input, ec)) {
        pictures = amvtools::openFrameFolder(o.input, error);
    } else {
        pictures = amvtools::openY4m(o.input, error);
    }
    if (!pictures) return fail(error);

    int fps = o.fps;
    if (!fps) fps = pictures->frameRate() > 0 ? int(std::lround(pictures->frameRate())) : kDefaultFolderFps;
    if (fps < 1 || fps > vidsrc::kMaxFramesPerSecond) return fail("input frame rate " + std::to_string(fps) + " is not usable; give --fps");

    amvtools::FitSize size = amvtools::bestAmvSize(pictures->width(), pictures->height());
    if (!o.size.empty() && !amvtools::parseAmvSize(o.size, size, error)) return fail(error);

    SoundInput sound;
    if (!o.audio.empty()) {
        if (!sound.wav.open(o.audio, error)) return fail(error);
        sound.silent = false;
        sound.rate = sound.wav.rate();
        sound.channels = sound.wav.channels();
    } else {
        sound.rate = o.rate;
    }
    for (const std::string* input : {&o.input, &o.audio}) {
        if (!input->empty() && *input != "-" && amvtools::sameFile(*input, o.output))
            return fail("the output \"" + o.output + "\" is the input \"" + *input + "\"; give another output name");
    }

    amvtools::OutputFile output;
    if (!output.open(o.output, error)) return fail(error);
    std::snprintf(g_tempPath, sizeof g_tempPath, "%s", output.temporaryPath().c_str());
    catchSignals();

    long pictureCount = 0;
    int movieRate = 0;
    error = encodeGuarded(*pictures, sound, o, size, fps, output, pictureCount, movieRate);
    if (error.empty()) output.commit(error);
    g_tempPath[0] = 0;
    if (!error.empty()) {
        output.discard();
        return fail(error);
    }
    std::printf("amvpack: wrote %s: %ld pictures, %d x %d, %d fps, sound %d Hz, %ld s\n", o.output.c_str(), pictureCount,
                size.width, size.height, fps, movieRate, (pictureCount + fps - 1) / fps);
    return 0;
}
