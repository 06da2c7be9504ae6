// amvpack: encodes pictures (YUV4MPEG2 or numbered BMP/PPM frames) and sound
// (16-bit PCM WAV, or silence) into an AMV movie with the vidpack library.
// Output pictures are chosen by time, so a change of frame rate keeps the
// movie as long as its input and the sound in step. One thread reads and
// converts the input a picture at a time while another encodes the pictures
// before (the reading thread encodes some too when it would otherwise wait);
// a small pool of pictures bounds the memory.
// The movie is written to a temporary file beside the output and renamed
// only when complete, so a failed run leaves no partial .amv behind; a pipe,
// device or standard output given as the output is written as a stream.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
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
#include "second_pieces.h"
#include "vidpack.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "usage: amvpack [options] INPUT OUTPUT.amv\n"
    "  INPUT            a YUV4MPEG2 file (8-bit 4:2:0 or 4:4:4, at least 1 picture\n"
    "                   per second), \"-\" for YUV4MPEG2 on standard input, or a\n"
    "                   folder of numbered .bmp/.ppm frames\n"
    "  OUTPUT.amv       the movie; \"-\" writes it to standard output\n"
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
    "output (beside the file it links to, for a link) and renamed when complete;\n"
    "an interrupted or failed run removes it, but a run killed with SIGKILL (or a\n"
    "power cut) leaves it there to delete. Pipes, devices and standard output are\n"
    "written as a stream.\n";

constexpr int kDefaultFolderFps = 12;
constexpr int kDefaultRate = 22050;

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

// Where the run's own messages go: standard output, unless the movie does.
std::FILE* g_messages = stdout;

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

// One movie picture on its way from the reading thread to the encoding
// thread, in a slot that circulates between them. The slot that ends a
// second also brings that second's sound; a second cut short by the end of
// the input ends with a slot that has no picture.
struct PictureSlot {
    uint8_t* picture = nullptr;  // width * height * 3 bytes of BGR, in the pool's one area
    int bordersOf = 0;        // the fitter whose black borders `picture` holds (0: none)
    bool hasPicture = false;
    bool repeat = false;      // the movie picture before again: `picture` is not filled
    bool endsSecond = false;
    std::vector<int16_t> sound;  // endsSecond: one second of input sample frames
    bool encoded = false;        // the picture's video chunk is already in `chunk`
    std::vector<uint8_t> chunk;
};

// Reads the input a picture at a time: picks the input picture of each movie
// picture by time, converts and fits it, and at the end of each second reads
// its sound. Owned by the reading thread.
class PictureReader {
public:
    PictureReader(amvtools::PictureSource& pictures, SoundInput& sound, const Plan& plan)
        : pictures_(pictures), sound_(sound), plan_(plan), selector_(plan.inputRate, plan.fps) {}

    // Fills `slot` with the next movie picture, or with the end of a second
    // the input cut short; false when nothing is left or on an error (error()).
    bool next(PictureSlot& slot);
    const std::string& error() const { return error_; }

private:
    bool pictureFor(int64_t inputIndex);
    void readSound(PictureSlot& slot);

    amvtools::PictureSource& pictures_;
    SoundInput& sound_;
    Plan plan_;
    amvtools::FrameSelector selector_;
    std::unique_ptr<amvtools::PictureFitter> fitter_;
    int fitterNumber_ = 0;  // counts the fitters made, so that slots know whose borders they hold
    int64_t have_ = -1;    // index of the input picture at hand
    int64_t fitted_ = -1;  // index of the input picture last converted
    bool inputEnded_ = false;
    long long made_ = 0;   // movie pictures handed over
    int inSecond_ = 0;     // of them in the second being read
    std::string error_;
};

// Brings input picture `inputIndex` to hand, reading past the ones between.
bool PictureReader::pictureFor(int64_t inputIndex) {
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

// The sound of a second of the movie is the input's same second; past the
// end of the WAV, silence.
void PictureReader::readSound(PictureSlot& slot) {
    slot.sound.resize(size_t(sound_.rate) * size_t(sound_.channels));
    const size_t got = sound_.silent ? 0 : sound_.wav.read(slot.sound.data(), size_t(sound_.rate));
    std::fill(slot.sound.begin() + long(got * size_t(sound_.channels)), slot.sound.end(), int16_t(0));
}

bool PictureReader::next(PictureSlot& slot) {
    slot.hasPicture = slot.repeat = slot.endsSecond = slot.encoded = false;
    if (inputEnded_ || made_ >= 0x7FFFFFFF) {
        inputEnded_ = true;
        if (inSecond_ == 0) return false;
    } else {
        const int64_t want = selector_.inputFor(made_);
        if (pictureFor(want)) {
            if (fitted_ == want) {
                slot.repeat = true;
            } else {
                const amvtools::RawPicture& raw = pictures_.current();
                // Frames of a folder may differ in size; each size gets its fitter.
                if (!fitter_ || !fitter_->fits(raw)) {
                    fitter_.reset(new amvtools::PictureFitter(raw, pictures_.pixelAspect(), plan_.size.width,
                                                              plan_.size.height));
                    ++fitterNumber_;
                }
                // Nothing else writes into a slot's picture, so its borders
                // stay black from one picture to the next.
                fitter_->fit(raw, slot.picture, slot.bordersOf == fitterNumber_);
                slot.bordersOf = fitterNumber_;
                fitted_ = want;
            }
            slot.hasPicture = true;
            ++made_;
            if (++inSecond_ < plan_.fps) return true;
        } else if (!error_.empty() || inSecond_ == 0) {
            return false;
        }
    }
    // The second ends, with this picture or after the one before.
    slot.endsSecond = true;
    inSecond_ = 0;
    readSound(slot);
    return true;
}

// Encodes pictures as they come into the output file. Owned by the encoding
// thread. A picture's video chunk is made as it arrives; its sound chunk
// depends on how many pictures its second has, known only when the second
// ends, so the second's video chunks wait in `staged_` until then.
class PictureWriter {
public:
    PictureWriter(const Plan& plan, const SoundInput& sound, const Options& options, amvtools::OutputFile& output)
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
        video_.reset(new amvtools::LargeBuffer(8 + size_t(AMV_MAX_VIDEO_PAYLOAD(plan.size.width, plan.size.height))));
        soundChunk_.reset(new uint8_t[vidpack::SoundPieceBound(sound.rate)]);
    }
    ~PictureWriter() { AmvEncoderClose(&state_); }

    std::string header() {
        uint8_t header[AMV_HEADER_BYTES];
        const int32_t bytes = AmvHeaderEncoder(nullptr, header);
        return write(header, size_t(bytes)) ? "" : "cannot write the output";
    }
    std::string take(const PictureSlot& slot) {
        if (slot.repeat) {
            stageRepeat();
        } else if (slot.encoded) {
            stage(slot.chunk.data(), slot.chunk.size());
        } else if (slot.hasPicture) {
            const size_t bytes = vidpack::EncodeVideoPiece(slot.picture, video_->data());
            if (bytes == 0) return "the encoder refused the material";
            stage(video_->data(), bytes);
        }
        return slot.endsSecond ? writeSecond(slot.sound.data()) : "";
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
    void stage(const uint8_t* chunk, size_t bytes) {
        staged_.insert(staged_.end(), chunk, chunk + bytes);
        chunkEnds_.push_back(staged_.size());
    }
    // The picture before again: its chunk once more.
    void stageRepeat() {
        if (chunkEnds_.empty()) {
            stage(lastChunk_.data(), lastChunk_.size());
            return;
        }
        const size_t end = chunkEnds_.back();
        const size_t start = chunkEnds_.size() > 1 ? chunkEnds_[chunkEnds_.size() - 2] : 0;
        staged_.resize(end + (end - start));
        std::memcpy(staged_.data() + end, staged_.data() + start, end - start);
        chunkEnds_.push_back(staged_.size());
    }
    // Each staged video chunk followed by its sound chunk.
    std::string writeSecond(const int16_t* sound) {
        const int32_t count = int32_t(chunkEnds_.size());
        size_t start = 0;
        for (int32_t k = 0; k < count; ++k) {
            const size_t end = chunkEnds_[size_t(k)];
            const size_t soundBytes = vidpack::EncodeSoundPiece(sound, count, k, &state_, soundChunk_.get());
            if (soundBytes == 0) return "the encoder refused the material";
            if (!write(staged_.data() + start, end - start) || !write(soundChunk_.get(), soundBytes))
                return "cannot write the output (disk full?)";
            start = end;
        }
        // The last chunk stays at hand for a repeat at the start of the next second.
        lastChunk_.assign(staged_.begin() + long(count > 1 ? chunkEnds_[size_t(count) - 2] : 0), staged_.end());
        staged_.clear();
        chunkEnds_.clear();
        pictures_ += count;
        progress_.update(long(pictures_));
        return "";
    }

    Plan plan_;
    amvtools::OutputFile& output_;
    AmvEncState state_{};
    std::unique_ptr<amvtools::LargeBuffer> video_;  // one picture's video chunk, as it is made
    std::unique_ptr<uint8_t[]> soundChunk_;
    std::vector<uint8_t> staged_;            // video chunks of the second so far
    std::vector<size_t> chunkEnds_;          // where each ends in staged_
    std::vector<uint8_t> lastChunk_;         // the last chunk of the second before
    amvtools::ProgressBar progress_;
    long long pictures_ = 0;
};

// Encodes pictures on the reading thread when it is ahead of the encoding
// thread (no slot free), so that the two share the encoding when reading is
// the lighter work. A picture's video chunk depends on that picture alone, so it is the
// same bytes whichever thread makes it. Owned by the reading thread.
class ReadSideEncoder {
public:
    explicit ReadSideEncoder(const Plan& plan)
        : bound_(8 + size_t(AMV_MAX_VIDEO_PAYLOAD(plan.size.width, plan.size.height))) {}
    void encode(PictureSlot& slot) {
        if (!area_) area_.reset(new amvtools::LargeBuffer(bound_));
        const size_t bytes = vidpack::EncodeVideoPiece(slot.picture, area_->data());
        slot.chunk.assign(area_->data(), area_->data() + bytes);
        slot.encoded = bytes > 0;  // else the encoding thread tries and says so
    }

private:
    size_t bound_;
    std::unique_ptr<amvtools::LargeBuffer> area_;  // made on first use
};

// Pictures in flight between the threads: enough to ride out the uneven
// time pictures take on either side, few enough to stay small.
constexpr int kSlotsInFlight = 4;

// The slots and their pictures, all in one area (a few huge pages rather
// than a page fault per 4 KiB of each picture).
struct SlotPool {
    std::unique_ptr<amvtools::LargeBuffer> pictures;
    std::vector<std::unique_ptr<PictureSlot>> slots;
};

SlotPool makeSlots(int count, const Plan& plan) {
    SlotPool pool;
    const size_t bytes = size_t(plan.size.width) * size_t(plan.size.height) * 3;
    pool.pictures.reset(new amvtools::LargeBuffer(bytes * size_t(count)));
    for (int i = 0; i < count; ++i) {
        pool.slots.emplace_back(new PictureSlot);
        pool.slots.back()->picture = pool.pictures->data() + bytes * size_t(i);
    }
    return pool;
}

// Reads and encodes one picture after the other on this thread.
std::string runInTurn(PictureReader& reader, PictureWriter& writer, PictureSlot& slot) {
    while (reader.next(slot)) {
        std::string error = writer.take(slot);
        if (!error.empty()) return error;
    }
    return reader.error();
}

// Reads on a second thread while this one encodes; in turn when no thread
// can be started.
std::string runOverlapped(PictureReader& reader, PictureWriter& writer, const Plan& plan) {
    SlotPool pool = makeSlots(kSlotsInFlight, plan);
    amvtools::BatchQueue<PictureSlot> queue(std::move(pool.slots));
    std::string readError;
    std::thread readThread;
    ReadSideEncoder helper(plan);
    try {
        readThread = std::thread([&] {
            try {
                while (PictureSlot* slot = queue.takeFree()) {
                    if (!reader.next(*slot)) break;
                    if (slot->hasPicture && !slot->repeat && queue.producerAhead()) helper.encode(*slot);
                    queue.putReady(slot);
                }
                readError = reader.error();
            } catch (const std::bad_alloc&) {
                readError = "out of memory";
            }
            if (readError.empty()) queue.finish();
            else queue.close();
        });
    } catch (const std::system_error&) {
        return runInTurn(reader, writer, *queue.takeFree());
    }
    std::string error;
    try {
        while (PictureSlot* slot = queue.takeReady()) {
            error = writer.take(*slot);
            queue.giveBack(slot);
            if (!error.empty()) break;
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    if (!error.empty()) queue.close();
    readThread.join();
    return error.empty() ? readError : error;
}

// Writes the whole movie; returns an empty string or the error.
std::string encode(amvtools::PictureSource& pictures, SoundInput& sound, const Options& options, const Plan& plan,
                   amvtools::OutputFile& output, long long& pictureCount) {
    PictureWriter writer(plan, sound, options, output);
    std::string error = writer.header();
    if (!error.empty()) return error;
    PictureReader reader(pictures, sound, plan);
    if (options.threads > 1) {
        error = runOverlapped(reader, writer, plan);
    } else {
        const SlotPool pool = makeSlots(1, plan);
        error = runInTurn(reader, writer, *pool.slots[0]);
    }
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
    // A picture that lasts longer than a second would be repeated in the
    // movie for all that time: a few bytes of header could ask for years.
    if (plan.inputRate.known() && plan.inputRate.num < plan.inputRate.den) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.6g", double(plan.inputRate.num) / double(plan.inputRate.den));
        error = "the stream's frame rate F" + std::to_string(plan.inputRate.num) + ":" +
                std::to_string(plan.inputRate.den) + " is " + rate +
                " pictures per second; streams of 1 picture per second or more are accepted (a movie plays 1 to " +
                std::to_string(vidsrc::kMaxFramesPerSecond) + " per second, and faster streams are thinned by time)";
        return false;
    }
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
        std::fprintf(g_messages, "amvpack: the sound is %.2f s shorter than the pictures; padded with silence at the end\n",
                    pictureSeconds - wavSeconds);
    } else if (wavSeconds > pictureSeconds + tolerance) {
        std::fprintf(g_messages, "amvpack: the sound is %.2f s longer than the pictures; cut at the end\n",
                    wavSeconds - pictureSeconds);
    }
}

int run(int argc, char** argv) {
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
    if (output.toStandardOutput()) g_messages = stderr;
    if (!pictures->notice().empty()) std::fprintf(g_messages, "amvpack: note: %s\n", pictures->notice().c_str());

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
    std::fprintf(g_messages, "amvpack: wrote %s: %lld pictures, %d x %d, %d fps, sound %d Hz, %lld s\n", o.output.c_str(),
                pictureCount, plan.size.width, plan.size.height, plan.fps, movieRate,
                (pictureCount + plan.fps - 1) / plan.fps);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever runs out of memory outside the encoding itself (which says
    // more) ends with a message; unwinding removes the temporary file.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        g_tempPath[0] = 0;
        return fail("out of memory");
    }
}
