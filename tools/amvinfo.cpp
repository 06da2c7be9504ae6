// amvinfo: shows what an AMV file holds, checks every chunk, and with
// --extract DIR writes its pictures as BMP files and its sound as a WAV file
// through the decoder core.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adpcm_decoder.h"
#include "amv_container.h"
#include "amv_stream.h"
#include "amv_tables.h"
#include "media_input.h"
#include "picture_decoder.h"
#include "picture_tiles.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "usage: amvinfo [--extract DIR] FILE.amv\n"
    "  Prints the header fields, the number of pictures and sound chunks, the\n"
    "  duration and the sound rate, and checks every chunk.\n"
    "  --extract DIR  also writes DIR/picture_00001.bmp ... and DIR/sound.wav\n"
    "  Pictures that are empty, do not decode or are not of the header's size are\n"
    "  listed and not extracted. The files are written into a staging folder in DIR\n"
    "  and moved into DIR when all are whole; a failed or interrupted run leaves\n"
    "  DIR as it was (one killed with SIGKILL leaves its staging folder).\n"
    "Exit status: 0 intact, 1 damaged, truncated or unreadable, 2 bad command line.\n";

// Set by an interrupting signal while extracting: the scan stops at the next
// chunk and the staging folder goes, so an interrupted run leaves DIR as it was.
volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void onStopSignal(int signal) { g_stopSignal = signal; }

void stopOnSignals() {
    for (int signal : {SIGINT, SIGTERM}) std::signal(signal, onStopSignal);
#ifndef _WIN32
    std::signal(SIGHUP, onStopSignal);
#endif
}

struct Damage {
    bool found = false;
    int chunkIndex = 0;
    std::string chunkId;
    uint64_t offset = 0;
    std::string what;
};

struct Scan {
    long pictures = 0;
    long soundChunks = 0;
    long long soundSamples = 0;
    int lastChunkIndex = -1;
    bool lastIsPicture = false;
    uint64_t endOfChunks = vidsrc::kHeaderBytes;  // first byte after the last chunk
    Damage damage;
};

// Writes the good pictures as numbered BMP files and all sound into one WAV
// file while the chunks are scanned. Pictures that are empty or do not decode
// are not written (their numbers are skipped) but listed. Everything goes
// into a staging folder inside DIR first and is moved into DIR only when all
// of it is whole, so a failed run leaves the files of an earlier extraction
// as they were and no cut file beside them.
class Extractor {
public:
    Extractor(const std::string& dir, const vidsrc::AmvHeader& header) : dir_(dir), header_(header) {}
    ~Extractor() { discard(); }

    bool start(std::string& error) {
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        if (ec) {
            error = "cannot create \"" + dir_ + "\": " + ec.message();
            return false;
        }
        if (!makeStaging(error)) return false;
        if (!wav_.open(staged("sound.wav"), header_.audioRate, 1)) {
            error = "cannot write \"" + path("sound.wav") + "\"";
            return false;
        }
        return true;
    }
    void picture(long number, const uint8_t* bottomUpBgr, bool good) {
        if (!good) {
            skipped_.push_back(number);
            return;
        }
        char name[32];
        std::snprintf(name, sizeof name, "picture_%05ld.bmp", number);
        if (!failed_ && !amvtools::writeBmpBottomUp(staged(name), bottomUpBgr, header_.width, header_.height))
            failed_ = "cannot write \"" + path(name) + "\" (disk full?)";
        if (!failed_) names_.push_back(name);
        ++written_;
    }
    void sound(const int16_t* samples, size_t count) {
        if (!failed_ && !wav_.write(samples, count)) failed_ = "cannot write \"" + path("sound.wav") + "\" (disk full?)";
        samples_ += count;
    }
    bool finish(std::string& error) {
        if (!wav_.close() && !failed_) failed_ = "cannot write \"" + path("sound.wav") + "\" (disk full?)";
        names_.push_back("sound.wav");
        if (!failed_) commit();
        if (failed_) {
            error = *failed_ + "; nothing extracted, the files already in \"" + dir_ + "\" are as they were";
            discard();
            return false;
        }
        std::printf("extracted:         %ld pictures and %llu sound samples to %s\n", written_, samples_, dir_.c_str());
        if (!skipped_.empty()) {
            std::string list;
            for (size_t i = 0; i < skipped_.size() && i < 20; ++i) list += (i ? ", " : "") + std::to_string(skipped_[i]);
            if (skipped_.size() > 20) list += ", ...";
            std::fprintf(stderr, "amvinfo: not extracted: %zu empty or undecodable picture(s): %s\n", skipped_.size(),
                         list.c_str());
        }
        return true;
    }

private:
    std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
    std::string staged(const std::string& name) const { return (std::filesystem::path(staging_) / name).string(); }

    // A folder of its own, made new (never one that is there already).
    bool makeStaging(std::string& error) {
        const long long stamp =
            (long long)std::chrono::steady_clock::now().time_since_epoch().count() ^ ((long long)processId() << 40);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[48];
            std::snprintf(name, sizeof name, ".amvinfo-partial-%012llx", (unsigned long long)(stamp + attempt) & 0xFFFFFFFFFFFFull);
            std::error_code ec;
            if (std::filesystem::create_directory(path(name), ec)) {
                staging_ = path(name);
                return true;
            }
            if (ec) {
                error = "cannot create \"" + path(name) + "\": " + ec.message();
                return false;
            }
        }
        error = "cannot find a free staging name in \"" + dir_ + "\"";
        return false;
    }
    // Moves the staged files over any of the same name, then drops the
    // staging folder.
    void commit() {
        for (const std::string& name : names_) {
            std::error_code ec;
            std::filesystem::rename(staged(name), path(name), ec);
            if (ec) {
                failed_ = "cannot move \"" + staged(name) + "\" to \"" + path(name) + "\": " + ec.message();
                return;
            }
        }
        discard();
    }
    void discard() {
        if (staging_.empty()) return;
        wav_.close();
        std::error_code ec;
        std::filesystem::remove_all(staging_, ec);
        staging_.clear();
    }
    static long processId() {
#ifdef _WIN32
        return long(_getpid());
#else
        return long(getpid());
#endif
    }

    std::string dir_;
    std::string staging_;  // the staging folder inside dir_, "" once gone
    vidsrc::AmvHeader header_;
    amvtools::WavWriter wav_;
    long written_ = 0;
    unsigned long long samples_ = 0;
    std::vector<long> skipped_;
    std::vector<std::string> names_;  // files in the staging folder
    std::optional<std::string> failed_;
};

void noteDamage(Damage& d, int index, const std::string& id, uint64_t offset, const std::string& what) {
    if (d.found) return;
    d = Damage{true, index, id, offset, what};
}

// A picture decoded at the header's size may hold more tiles than that size
// has: its own size then differs from the header's. Says so, naming the size
// the picture's tiles make when it is one of the list; "" when they agree.
std::string otherPictureSize(const std::vector<uint8_t>& payload, const vidsrc::AmvHeader& header) {
    const long expected = amvtools::tilesOfPicture(header.width, header.height);
    const long largest = amvtools::tilesOfPicture(1280, 960);
    const long tiles = amvtools::countPictureTiles(payload.data(), payload.size(), largest + 1);
    if (tiles <= expected) return "";
    std::string own = tiles > largest ? "more than " + std::to_string(largest) + " tiles"
                                      : std::to_string(tiles) + " tiles";
    for (const vidsrc::PictureSize& s : vidsrc::kPictureSizes) {
        if (amvtools::tilesOfPicture(s.width, s.height) == tiles)
            own += " (the tiles of a " + std::to_string(s.width) + " x " + std::to_string(s.height) + " picture)";
    }
    return "the picture holds " + own + ", but the header says " + std::to_string(header.width) + " x " +
           std::to_string(header.height) + " (" + std::to_string(expected) + " tiles)";
}

// Walks all chunks, decoding each picture and sound chunk to find the first
// place where the file goes wrong; hands them to `extractor` when given.
Scan scanChunks(vidsrc::ByteSource& source, const vidsrc::AmvHeader& header, Extractor* extractor) {
    Scan scan;
    vidsrc::ChunkReader reader(source);
    vidsrc::PictureDecoder decoder(header.width, header.height);
    std::vector<uint8_t> picture(decoder.pictureBytes()), payload;
    std::vector<int16_t> sound;
    vidsrc::Chunk chunk;
    bool expectPicture = true;
    while (!g_stopSignal && reader.next(chunk)) {
        const bool isPicture = chunk.kind == vidsrc::ChunkKind::Video;
        const std::string id = isPicture ? "00dc" : "01wb";
        if (isPicture != expectPicture) {
            noteDamage(scan.damage, chunk.index, id, chunk.offset,
                       isPicture ? "picture chunk where the previous picture's sound chunk belongs"
                                 : "sound chunk without a picture chunk before it");
        }
        expectPicture = !isPicture;
        scan.lastChunkIndex = chunk.index;
        scan.lastIsPicture = isPicture;
        scan.endOfChunks = chunk.offset + 8 + chunk.size;
        reader.readPayload(chunk, payload);
        if (isPicture) {
            ++scan.pictures;
            vidsrc::PictureResult r = decoder.decode(payload.data(), payload.size(), picture.data());
            bool good = !r.problem;
            if (r.problem) {
                noteDamage(scan.damage, chunk.index, id, chunk.offset + 8 + r.problemOffset, r.problem);
            } else if (payload.size() < 4 || payload[payload.size() - 2] != 0xFF || payload.back() != 0xD9) {
                noteDamage(scan.damage, chunk.index, id, chunk.offset + 8 + payload.size(), "picture does not end with FF D9");
                good = false;
            } else if (const std::string other = otherPictureSize(payload, header); !other.empty()) {
                noteDamage(scan.damage, chunk.index, id, chunk.offset + 8, other);
                good = false;  // its tiles would land in the wrong places
            }
            if (extractor) extractor->picture(scan.pictures, picture.data(), good);
        } else {
            ++scan.soundChunks;
            sound.resize(payload.size() * 2 + 16);
            vidsrc::SoundChunkResult r = vidsrc::decodeSoundChunk(payload.data(), payload.size(), sound.data(), sound.size());
            scan.soundSamples += (long long)r.samplesWritten;
            if (r.problem) noteDamage(scan.damage, chunk.index, id, chunk.offset, r.problem);
            if (extractor) extractor->sound(sound.data(), size_t(r.samplesWritten));
        }
    }
    // Problems of the layout itself (identifiers, sizes) win when they come first.
    if (!reader.problems().empty()) {
        const vidsrc::ChunkProblem& p = reader.problems().front();
        if (!scan.damage.found || p.offset <= scan.damage.offset) scan.damage = Damage{true, p.chunkIndex, p.id, p.offset, p.what};
    }
    return scan;
}

// Sound rates a movie may have: those the encoder takes as its output rate.
constexpr int kMinSoundRate = 1000;
constexpr uint64_t kSoundRateOffset = 288;

std::string soundRateFault(const vidsrc::AmvHeader& h) {
    if (h.audioRate >= kMinSoundRate && h.audioRate <= vidsrc::kMaxAudioRate) return "";
    return "sound rate " + std::to_string(h.audioRate) + " Hz is not one an AMV movie has (" +
           std::to_string(kMinSoundRate) + " to " + std::to_string(vidsrc::kMaxAudioRate) + " Hz)";
}

// A file whose chunks stop before the seconds its length field promises, or
// whose last picture lacks its sound chunk, was cut; says where it ends.
std::string truncation(const vidsrc::AmvHeader& h, const Scan& scan) {
    const std::string where = scan.lastChunkIndex < 0
                                  ? "no chunk after the header; the file ends at byte " + std::to_string(scan.endOfChunks)
                                  : "the file ends after chunk " + std::to_string(scan.lastChunkIndex) + " (\"" +
                                        (scan.lastIsPicture ? "00dc" : "01wb") + "\") at byte " +
                                        std::to_string(scan.endOfChunks);
    if (scan.lastIsPicture) return "picture " + std::to_string(scan.pictures) + " has no sound chunk; " + where;
    const int64_t pictureSeconds = (scan.pictures + h.framesPerSecond - 1) / h.framesPerSecond;
    if (vidsrc::isPlausibleLength(h.lengthField) && pictureSeconds < vidsrc::unpackDuration(h.lengthField)) {
        return "the length field promises " + std::to_string(vidsrc::unpackDuration(h.lengthField)) +
               " s but the pictures fill " + std::to_string(pictureSeconds) + " s; " + where;
    }
    if (scan.pictures == 0) return "no pictures; " + where;
    return "";
}

std::string clock(int64_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", (long long)(seconds / 3600), (long long)(seconds / 60 % 60),
                  (long long)(seconds % 60));
    return text;
}

// The header's fields and what the scan counted, on standard output.
void printReport(const std::string& path, uint64_t fileSize, const vidsrc::AmvHeader& h, const Scan& scan) {
    const int64_t lengthSeconds = vidsrc::unpackDuration(h.lengthField);
    const int64_t pictureSeconds = (scan.pictures + h.framesPerSecond - 1) / h.framesPerSecond;
    std::printf("file:              %s (%llu bytes)\n", path.c_str(), (unsigned long long)fileSize);
    std::printf("picture size:      %d x %d\n", h.width, h.height);
    std::printf("frames per second: %d (%d microseconds per frame)\n", h.framesPerSecond, h.microsPerFrame);
    std::printf("length field:      %s (0x%08X)\n", clock(lengthSeconds).c_str(), unsigned(h.lengthField));
    std::printf("sound format:      tag %d, %d channel(s), %d bits, %d bytes per second\n", h.audioFormat, h.channels,
                h.bitsPerSample, h.bytesPerSecond);
    std::printf("sound rate:        %d Hz\n", h.audioRate);
    std::printf("pictures:          %ld\n", scan.pictures);
    std::printf("sound chunks:      %ld (%lld samples, %.2f s)\n", scan.soundChunks, scan.soundSamples,
                double(scan.soundSamples) / h.audioRate);
    const bool lengthValid = vidsrc::isPlausibleLength(h.lengthField);
    std::printf("duration:          %s (%s)\n", clock(lengthValid ? lengthSeconds : pictureSeconds).c_str(),
                lengthValid ? "length field"
                            : (h.lengthField ? "from the pictures; the length field is not a valid length"
                                             : "from the pictures; the length field is 0"));
}

}  // namespace

int main(int argc, char** argv) {
    std::string path, extractDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--extract" && i + 1 < argc) {
            extractDir = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "amvinfo: unknown option \"%s\"\n%s", arg.c_str(), kUsage);
            return 2;
        } else if (path.empty()) {
            path = arg;
        } else {
            std::fprintf(stderr, "amvinfo: more than one file given\n%s", kUsage);
            return 2;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "amvinfo: \"%s\" is a folder, not an AMV file\n", path.c_str());
        return 1;
    }
    auto source = vidsrc::FileSource::open(path);
    if (!source) {
        std::fprintf(stderr, "amvinfo: cannot open \"%s\": %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    uint8_t bytes[vidsrc::kHeaderBytes];
    size_t got = source->read(0, bytes, sizeof bytes);
    vidsrc::AmvHeader h;
    std::string why;
    if (!vidsrc::parseHeader(bytes, got, h, why)) {
        std::fprintf(stderr, "amvinfo: \"%s\" is not an AMV file this decoder reads: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    std::unique_ptr<Extractor> extractor;
    if (!extractDir.empty()) {
        stopOnSignals();
        extractor.reset(new Extractor(extractDir, h));
        if (!extractor->start(why)) {
            std::fprintf(stderr, "amvinfo: %s\n", why.c_str());
            return 1;
        }
    }
    Scan scan = scanChunks(*source, h, extractor.get());
    if (g_stopSignal) {
        extractor.reset();  // removes the staging folder
        std::fprintf(stderr, "amvinfo: interrupted; nothing extracted, \"%s\" is as it was\n", extractDir.c_str());
        return 128 + g_stopSignal;
    }
    printReport(path, source->size(), h, scan);
    // The header comes before every chunk, so its fault is the first.
    const std::string headerFault = soundRateFault(h);
    if (!headerFault.empty()) scan.damage = Damage{true, -1, "", kSoundRateOffset, headerFault};
    int status = 0;
    const std::string cut = truncation(h, scan);
    if (scan.damage.found) {
        std::string chunkName = scan.damage.chunkIndex < 0 ? "header" : "chunk " + std::to_string(scan.damage.chunkIndex);
        if (!scan.damage.chunkId.empty()) chunkName += " (\"" + scan.damage.chunkId + "\")";
        std::fprintf(stderr, "amvinfo: damaged: %s at byte %llu: %s\n", chunkName.c_str(),
                     (unsigned long long)scan.damage.offset, scan.damage.what.c_str());
        status = 1;
    }
    if (!cut.empty()) {
        if (!scan.damage.found) std::printf("status:            truncated\n");
        std::fprintf(stderr, "amvinfo: truncated: %s\n", cut.c_str());
        status = 1;
    } else if (!scan.damage.found) {
        std::printf("status:            intact\n");
    }
    if (extractor && !extractor->finish(why)) {
        std::fprintf(stderr, "amvinfo: %s\n", why.c_str());
        return 1;
    }
    return status;
}
