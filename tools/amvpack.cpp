// amvpack: encodes pictures (YUV4MPEG2 or numbered BMP/PPM frames) and sound
// (16-bit PCM WAV, or silence) into an AMV movie with the vidpack library.
// Output pictures are chosen by time, so a change of frame rate keeps the
// movie as long as its input and the sound in step. One thread reads and
// converts the input a second at a time while another encodes the second
// before; a small pool of seconds bounds the memory.
// The movie is written to a temporary file beside the output and renamed
// only when complete, so a failed run leaves no partial .amv behind; a pipe
// or device given as the output is written in place.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "amv_container.h"
#include "batch_queue.h"
#include "frame_timing.h"
#include "large_buffer.h"
#include "media_input.h"
#include "output_file.h"
#include "picture_fit.h"
#include "progress.h"
#include "vidpack.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "usage: amvpack [options] INPUT OUTPUT.amv\n"
    "  INPUT            a YUV4MPEG2 file (8-bit 4:2:0 or 4:4:4), \"-\" for YUV4MPEG2 on\n"
    "                   standard input, or a folder of numbered .bmp/.ppm frames\n"
    "  --audio FILE     sound from a 16-bit PCM WAV file (mono or stereo, any rate);\n"
    "                   silence when not given. It is cut or padded with silence to\n"
    "                   the length of the pictures, and amvpack says so.\n"
    "  --size WxH       picture size: 96x64, 128x96, 160x120, 176x144, 320x240,\n"
    "                   352x288, 640x480, 800x600, 1024x768 or 1280x960\n"
    "                   (default: the smallest that holds the input)\n"
    "  --fps N          YUV4MPEG2: frames per second of the movie (default: the\n"
    "                   stream's rate, rounded); folders: frames per second of the\n"
    "                   input (default 12)\n"
    "  --out-fps N      frames per second of the movie, 1 to 120 (default: as above);\n"
    "                   pictures are dropped or repeated by time to convert the rate\n"
    "  --rate HZ        sound rate of the movie (default 22050; never above the WAV's)\n"
    "  --threads N      1 reads and encodes in turn; 2 (default) overlaps them\n"
    "  --quiet          no progress bar\n"
    "Inputs: pictures up to 8192 pixels a side and 7680x4320 pixels in all; the\n"
    "YUV4MPEG2 pixel aspect (A) is honoured.\n"
    "The movie is written to OUTPUT.amv.amvpack-partial-XXXXXXXXXXXX beside the\n"
    "output and renamed when complete; an interrupted or failed run removes it,\n"
    "but a run killed with SIGKILL (or a power cut) leaves it there to delete.\n";

constexpr int kDefaultFolderFps = 12;
constexpr int kDefaultRate = 22050;
// Seconds of converted pictures in flight: one being read, one encoded.
constexpr int kSecondsInFlight = 2;

struct Options {
    std::string input, output, audio, size;
    int fps = 0;
    int outFps = 0;
    int rate = kDefaultRate;
    int threads = 2;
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

#ifndef _WIN32
constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
#endif

// Opens the output with the signals held back until the handler knows the
// temporary file, so no signal can come between its creation and that.
bool openOutputCatchingSignals(amvtools::OutputFile& output, const std::string& path, std::string& error) {
#ifdef _WIN32
    const bool opened = output.open(path, error);
    std::snprintf(g_tempPath, sizeof g_tempPath, "%s", output.temporaryPath().c_str());
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    return opened;
#else
    sigset_t held, before;
    sigemptyset(&held);
    for (int signal : kCaughtSignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    const bool opened = output.open(path, error);
    std::snprintf(g_tempPath, sizeof g_tempPath, "%s", output.temporaryPath().c_str());
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kCaughtSignals) sigaction(signal, &action, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return opened;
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

// The sound of the movie: a WAV file read a second at a time, or silence.
struct SoundInput {
    amvtools::WavReader wav;
    bool silent = true;
    int rate = 0;
    int channels = 1;
};

// What the movie is made of, settled before the first picture.
struct Plan {
    amvtools::FitSize size{0, 0};
    amvtools::Ratio inputRate;  // input pictures per second
    int fps = 0;                // movie pictures per second
    long long expectedPictures = -1;  // movie pictures, when the input says how many
};

// One second of the movie: its converted pictures and its sound.
struct Second {
    std::unique_ptr<amvtools::LargeBuffer> pictures;  // fps pictures of width * height * 3 bytes, filled as read
    std::vector<int16_t> sound;     // one second of input sample frames
    int count = 0;                  // pictures filled; fewer than fps only at the end
};

// Reads the input a second at a time: picks the input picture of each movie
// picture by time, converts and fits it, and reads the second's sound. Owned
// by the reading thread.
class SecondReader {
public:
    SecondReader(amvtools::PictureSource& pictures, SoundInput& sound, const Plan& plan)
        : pictures_(pictures), sound_(sound), plan_(plan), selector_(plan.inputRate, plan.fps),
          pictureBytes_(size_t(plan.size.width) * size_t(plan.size.height) * 3) {}

    // Fills `second`; false when nothing is left or on an error (error()).
    bool fill(Second& second);
    const std::string& error() const { return error_; }
    long long picturesMade() const { return made_; }

private:
    bool pictureFor(int64_t inputIndex);

    amvtools::PictureSource& pictures_;
    SoundInput& sound_;
    Plan plan_;
    amvtools::FrameSelector selector_;
    size_t pictureBytes_;
    std::unique_ptr<amvtools::PictureFitter> fitter_;
    int64_t have_ = -1;  // index of the input picture at hand
    bool inputEnded_ = false;
    long long made_ = 0;
    std::string error_;
};

// Brings input picture `inputIndex` to hand, reading past the ones between.
bool SecondReader::pictureFor(int64_t inputIndex) {
    while (have_ < inputIndex) {
        if (!pictures_.advance()) {
            inputEnded_ = true;
            error_ = pictures_.error();
            return false;
        }
        ++have_;
    }
    return true;
}

bool SecondReader::fill(Second& second) {
    second.count = 0;
    int64_t fitted = -1;
    while (second.count < plan_.fps && !inputEnded_ && made_ < 0x7FFFFFFF) {
        const int64_t want = selector_.inputFor(made_);
        if (!pictureFor(want)) break;
        uint8_t* slot = second.pictures->data() + size_t(second.count) * pictureBytes_;
        if (fitted == want) {
            std::memcpy(slot, slot - pictureBytes_, pictureBytes_);  // a repeated picture
        } else {
            const amvtools::RawPicture& raw = pictures_.current();
            // Frames of a folder may differ in size; each size gets its fitter.
            if (!fitter_ || !fitter_->fits(raw))
                fitter_.reset(new amvtools::PictureFitter(raw, pictures_.pixelAspect(), plan_.size.width,
                                                          plan_.size.height));
            fitter_->fit(raw, slot);
            fitted = want;
        }
        ++second.count;
        ++made_;
    }
    if (!error_.empty() || second.count == 0) return false;
    // The sound of this second of the movie is the input's same second; past
    // the end of the WAV, silence.
    const size_t got = sound_.silent ? 0 : sound_.wav.read(second.sound.data(), size_t(sound_.rate));
    std::fill(second.sound.begin() + long(got * size_t(sound_.channels)), second.sound.end(), int16_t(0));
    return true;
}

// Encodes seconds into the output file. Owned by the encoding thread.
class SecondWriter {
public:
    SecondWriter(const Plan& plan, const SoundInput& sound, const Options& options, amvtools::OutputFile& output)
        : plan_(plan), output_(output),
          progress_(long(plan.expectedPictures), !options.quiet && amvtools::ProgressBar::stderrIsTerminal()) {
        AmvEncParam param{};
        param.inputSampleRate = sound.rate;
        param.inputChannels = sound.channels;
        param.bitsPerSample = 16;
        param.outputSampleRate = options.rate;
        param.width = plan.size.width;
        param.height = plan.size.height;
        param.framesPerSecond = plan.fps;
        // Patched at the end when the output can seek back; else what the
        // input's size promises.
        param.movieLength = plan.expectedPictures > 0 ? vidsrc::packDuration(seconds(plan.expectedPictures)) : 0;
        AmvEncoderInit(&param, &state_);
        // The worst case of a second, left uninitialised: only the pages the
        // encoder really writes are ever touched.
        out_.reset(new uint8_t[size_t(AmvMaxEncoderOutput(plan.size.width, plan.size.height, plan.fps, sound.rate))]);
    }
    ~SecondWriter() { AmvEncoderClose(&state_); }

    std::string header() {
        uint8_t header[AMV_HEADER_BYTES];
        const int32_t bytes = AmvHeaderEncoder(nullptr, header);
        return write(header, size_t(bytes)) ? "" : "cannot write the output";
    }
    std::string encode(const Second& second) {
        AmvEncInput input{0, second.sound.data(), second.count, second.pictures->data()};
        const int32_t bytes = AmvEncoder(&input, out_.get(), &state_);
        if (bytes <= 0) return "the encoder refused the material";
        if (!write(out_.get(), size_t(bytes))) return "cannot write the output (disk full?)";
        pictures_ += second.count;
        progress_.update(long(pictures_));
        return "";
    }
    // The length word (offset 84): whole seconds, as the player counts them.
    std::string finish() {
        progress_.finish();
        if (!output_.seekable()) return "";
        const int32_t packed = vidsrc::packDuration(seconds(pictures_));
        uint8_t le[4] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
        if (std::fseek(output_.stream(), 84, SEEK_SET) != 0 || std::fwrite(le, 1, 4, output_.stream()) != 4)
            return "cannot write the output";
        return "";
    }
    long long pictures() const { return pictures_; }
    long long seconds(long long pictures) const { return (pictures + plan_.fps - 1) / plan_.fps; }

private:
    bool write(const uint8_t* bytes, size_t n) { return std::fwrite(bytes, 1, n, output_.stream()) == n; }

    Plan plan_;
    amvtools::OutputFile& output_;
    AmvEncState state_{};
    std::unique_ptr<uint8_t[]> out_;
    amvtools::ProgressBar progress_;
    long long pictures_ = 0;
};

std::vector<std::unique_ptr<Second>> makeSeconds(int count, const Plan& plan, const SoundInput& sound) {
    std::vector<std::unique_ptr<Second>> seconds;
    for (int i = 0; i < count; ++i) {
        seconds.emplace_back(new Second);
        seconds.back()->pictures.reset(new amvtools::LargeBuffer(size_t(plan.size.width) * size_t(plan.size.height) * 3 * size_t(plan.fps)));
        seconds.back()->sound.resize(size_t(sound.rate) * size_t(sound.channels));
    }
    return seconds;
}

// Reads and encodes one second after the other on this thread.
std::string runInTurn(SecondReader& reader, SecondWriter& writer, const Plan& plan, const SoundInput& sound) {
    auto seconds = makeSeconds(1, plan, sound);
    while (reader.fill(*seconds[0])) {
        std::string error = writer.encode(*seconds[0]);
        if (!error.empty()) return error;
    }
    return reader.error();
}

// Reads on a second thread while this one encodes.
std::string runOverlapped(SecondReader& reader, SecondWriter& writer, const Plan& plan, const SoundInput& sound) {
    amvtools::BatchQueue<Second> queue(makeSeconds(kSecondsInFlight, plan, sound));
    std::string readError;
    std::thread readThread([&] {
        try {
            while (Second* second = queue.takeFree()) {
                if (!reader.fill(*second)) break;
                queue.putReady(second);
            }
            readError = reader.error();
        } catch (const std::bad_alloc&) {
            readError = "out of memory";
        }
        if (readError.empty()) queue.finish();
        else queue.close();
    });
    std::string error;
    while (Second* second = queue.takeReady()) {
        error = writer.encode(*second);
        queue.giveBack(second);
        if (!error.empty()) {
            queue.close();
            break;
        }
    }
    readThread.join();
    return error.empty() ? readError : error;
}

// Writes the whole movie; returns an empty string or the error.
std::string encode(amvtools::PictureSource& pictures, SoundInput& sound, const Options& options, const Plan& plan,
                   amvtools::OutputFile& output, long long& pictureCount) {
    SecondWriter writer(plan, sound, options, output);
    std::string error = writer.header();
    if (!error.empty()) return error;
    SecondReader reader(pictures, sound, plan);
    error = options.threads > 1 ? runOverlapped(reader, writer, plan, sound) : runInTurn(reader, writer, plan, sound);
    if (!error.empty()) return error;
    pictureCount = writer.pictures();
    if (pictureCount == 0) return "no frames in the input";
    return writer.finish();
}

// The same, turning a failed allocation into a message.
std::string encodeGuarded(amvtools::PictureSource& pictures, SoundInput& sound, const Options& options,
                          const Plan& plan, amvtools::OutputFile& output, long long& pictureCount) {
    try {
        return encode(pictures, sound, options, plan, output, pictureCount);
    } catch (const std::bad_alloc&) {
        return "out of memory for " + std::to_string(plan.fps) + " pictures per second at " +
               std::to_string(plan.size.width) + "x" + std::to_string(plan.size.height) +
               "; a lower --out-fps or a smaller --size needs less";
    }
}

// Reads the command line into `o`; on a usage error returns false with the
// exit status in `status` (0 for --help).
bool parseArguments(int argc, char** argv, Options& o, int& status) {
    std::vector<std::string> positional;
    const std::string fpsRange = "a whole number from 1 to " + std::to_string(vidsrc::kMaxFramesPerSecond);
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
        } else if (arg == "--fps" || arg == "--out-fps") {
            if (!next || !parseInt(argv[++i], 1, vidsrc::kMaxFramesPerSecond, arg == "--fps" ? o.fps : o.outFps))
                return status = usageError(arg + " needs " + fpsRange), false;
        } else if (arg == "--rate") {
            if (!next || !parseInt(argv[++i], 1000, 192000, o.rate))
                return status = usageError("--rate needs a rate from 1000 to 192000 Hz"), false;
        } else if (arg == "--threads") {
            if (!next || !parseInt(argv[++i], 1, 2, o.threads)) return status = usageError("--threads needs 1 or 2"), false;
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

// Input and movie frame rates: a folder's rate is --fps (default 12); a
// stream's is its own. The movie's rate is --out-fps, else for streams --fps,
// else the input's, rounded.
bool planRates(const amvtools::PictureSource& pictures, bool folder, const Options& o, Plan& plan,
               std::string& error) {
    if (folder) {
        const int in = o.fps ? o.fps : kDefaultFolderFps;
        plan.inputRate = amvtools::Ratio{in, 1};
        plan.fps = o.outFps ? o.outFps : in;
        return true;
    }
    if (o.fps && o.outFps && o.fps != o.outFps) {
        error = "--fps and --out-fps both set the movie's rate for a stream; give one";
        return false;
    }
    plan.fps = o.outFps ? o.outFps : o.fps;
    plan.inputRate = pictures.frameRatio();
    if (!plan.inputRate.known()) {
        // A stream that does not say its rate is taken at the movie's rate.
        if (!plan.fps) plan.fps = kDefaultFolderFps;
        plan.inputRate = amvtools::Ratio{plan.fps, 1};
    }
    if (!plan.fps) {
        const double rounded = std::floor(double(plan.inputRate.num) / double(plan.inputRate.den) + 0.5);
        plan.fps = int(std::clamp(rounded, 1.0, double(vidsrc::kMaxFramesPerSecond)));
    }
    return true;
}

// Says when the WAV is not as long as the pictures, and by how much; a
// difference within one picture (and a millisecond) is not worth a word.
void reportSoundLength(const SoundInput& sound, long long pictures, int fps) {
    if (sound.silent) return;
    const double pictureSeconds = double(pictures) / fps;
    const double wavSeconds = double(sound.wav.frames()) / sound.rate;
    const double tolerance = 1.0 / fps + 0.001;
    if (wavSeconds + tolerance < pictureSeconds) {
        std::printf("amvpack: the sound is %.2f s shorter than the pictures; padded with silence at the end\n",
                    pictureSeconds - wavSeconds);
    } else if (wavSeconds > pictureSeconds + tolerance) {
        std::printf("amvpack: the sound is %.2f s longer than the pictures; cut at the end\n",
                    wavSeconds - pictureSeconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int status = 0;
    if (!parseArguments(argc, argv, o, status)) return status;

    std::string error;
    std::unique_ptr<amvtools::PictureSource> pictures;
    std::error_code ec;
    const bool folder = o.input != "-" && std::filesystem::is_directory(o.input, ec);
    pictures = folder ? amvtools::openFrameFolder(o.input, error) : amvtools::openY4m(o.input, error);
    if (!pictures) return fail(error);

    Plan plan;
    if (!planRates(*pictures, folder, o, plan, error)) return fail(error);
    plan.size = amvtools::bestAmvSize(pictures->width(), pictures->height());
    if (!o.size.empty() && !amvtools::parseAmvSize(o.size, plan.size, error)) return fail(error);
    if (pictures->totalPictures() >= 0)
        plan.expectedPictures = amvtools::FrameSelector(plan.inputRate, plan.fps).outputCount(pictures->totalPictures());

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
    if (!openOutputCatchingSignals(output, o.output, error)) return fail(error);

    long long pictureCount = 0;
    error = encodeGuarded(*pictures, sound, o, plan, output, pictureCount);
    if (error.empty()) output.commit(error);
    g_tempPath[0] = 0;
    if (!error.empty()) {
        output.discard();
        return fail(error);
    }
    reportSoundLength(sound, pictureCount, plan.fps);
    const int movieRate = std::min(sound.rate, o.rate);
    std::printf("amvpack: wrote %s: %lld pictures, %d x %d, %d fps, sound %d Hz, %lld s\n", o.output.c_str(),
                pictureCount, plan.size.width, plan.size.height, plan.fps, movieRate,
                (pictureCount + plan.fps - 1) / plan.fps);
    return 0;
}
