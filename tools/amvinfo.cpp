// amvinfo: shows what an AMV file holds, checks every chunk, and with
// --extract DIR writes its pictures as BMP files and its sound as a WAV file
// through the decoder core.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adpcm_decoder.h"
#include "amv_container.h"
#include "amv_stream.h"
#include "media_input.h"
#include "picture_decoder.h"

namespace {

const char kUsage[] =
    "usage: amvinfo [--extract DIR] FILE.amv\n"
    "  Prints the header fields, the number of pictures and sound chunks, the\n"
    "  duration and the sound rate, and checks every chunk.\n"
    "  --extract DIR  also writes DIR/picture_00001.bmp ... and DIR/sound.wav\n"
    "Exit status: 0 intact, 1 damaged or unreadable, 2 bad command line.\n";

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
    Damage damage;
};

void noteDamage(Damage& d, int index, const std::string& id, uint64_t offset, const std::string& what) {
    if (d.found) return;
    d = Damage{true, index, id, offset, what};
}

// Walks all chunks, decoding each picture and sound chunk to find the first
// place where the file goes wrong.
Scan scanChunks(vidsrc::ByteSource& source, const vidsrc::AmvHeader& header) {
    Scan scan;
    vidsrc::ChunkReader reader(source);
    vidsrc::PictureDecoder decoder(header.width, header.height);
    std::vector<uint8_t> picture(decoder.pictureBytes()), payload;
    std::vector<int16_t> sound;
    vidsrc::Chunk chunk;
    bool expectPicture = true;
    while (reader.next(chunk)) {
        const bool isPicture = chunk.kind == vidsrc::ChunkKind::Video;
        const std::string id = isPicture ? "00dc" : "01wb";
        if (isPicture != expectPicture) {
            noteDamage(scan.damage, chunk.index, id, chunk.offset,
                       isPicture ? "picture chunk where the previous picture's sound chunk belongs"
                                 : "sound chunk without a picture chunk before it");
        }
        expectPicture = !isPicture;
        reader.readPayload(chunk, payload);
        if (isPicture) {
            ++scan.pictures;
            vidsrc::PictureResult r = decoder.decode(payload.data(), payload.size(), picture.data());
            if (r.problem) noteDamage(scan.damage, chunk.index, id, chunk.offset + 8 + r.problemOffset, r.problem);
            else if (payload.size() < 4 || payload[payload.size() - 2] != 0xFF || payload.back() != 0xD9)
                noteDamage(scan.damage, chunk.index, id, chunk.offset + 8 + payload.size(), "picture does not end with FF D9");
        } else {
            ++scan.soundChunks;
            sound.resize(payload.size() * 2 + 16);
            vidsrc::SoundChunkResult r = vidsrc::decodeSoundChunk(payload.data(), payload.size(), sound.data(), sound.size());
            scan.soundSamples += (long long)r.samplesWritten;
            if (r.problem) noteDamage(scan.damage, chunk.index, id, chunk.offset, r.problem);
        }
    }
    // Problems of the layout itself (identifiers, sizes) win when they come first.
    if (!reader.problems().empty()) {
        const vidsrc::ChunkProblem& p = reader.problems().front();
        if (!scan.damage.found || p.offset <= scan.damage.offset) scan.damage = Damage{true, p.chunkIndex, p.id, p.offset, p.what};
    }
    return scan;
}

std::string clock(int64_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", (long long)(seconds / 3600), (long long)(seconds / 60 % 60),
                  (long long)(seconds % 60));
    return text;
}

bool extract(const std::string& path, const std::string& dir, long realPictures, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create \"" + dir + "\": " + ec.message();
        return false;
    }
    std::string why;
    auto stream = vidsrc::AmvStream::open(vidsrc::FileSource::open(path), why);
    if (!stream) {
        error = why;
        return false;
    }
    const int fps = stream->framesPerSecond();
    const int w = stream->header().width, h = stream->header().height;
    const size_t capacity = size_t(4) * size_t(stream->audioRate());
    std::vector<int16_t> audio(capacity), allSound;
    std::vector<uint8_t> pictures(stream->pictureBytes() * size_t(fps));
    long written = 0;
    for (;;) {
        vidsrc::SecondResult r = stream->decodeSecond(audio.data(), capacity, pictures.data());
        if (r.ended) break;
        allSound.insert(allSound.end(), audio.begin(), audio.begin() + r.audioCount);
        // The decoder pads a short last second; only real pictures are written.
        for (int i = 0; i < r.pictureCount && written < realPictures; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "picture_%05ld.bmp", ++written);
            std::string file = (std::filesystem::path(dir) / name).string();
            if (!amvtools::writeBmpBottomUp(file, &pictures[size_t(i) * stream->pictureBytes()], w, h)) {
                error = "cannot write \"" + file + "\"";
                return false;
            }
        }
    }
    std::string wav = (std::filesystem::path(dir) / "sound.wav").string();
    if (!amvtools::writeWav(wav, allSound.data(), allSound.size(), stream->audioRate(), 1)) {
        error = "cannot write \"" + wav + "\"";
        return false;
    }
    std::printf("extracted:         %ld pictures and %zu sound samples to %s\n", written, allSound.size(), dir.c_str());
    return true;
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
    Scan scan = scanChunks(*source, h);
    printReport(path, source->size(), h, scan);
    int status = 0;
    if (scan.damage.found) {
        std::string chunkName = "chunk " + std::to_string(scan.damage.chunkIndex);
        if (!scan.damage.chunkId.empty()) chunkName += " (\"" + scan.damage.chunkId + "\")";
        std::fprintf(stderr, "amvinfo: damaged: %s at byte %llu: %s\n", chunkName.c_str(),
                     (unsigned long long)scan.damage.offset, scan.damage.what.c_str());
        status = 1;
    } else {
        std::printf("status:            intact\n");
    }
    if (!extractDir.empty()) {
        std::string error;
        if (!extract(path, extractDir, scan.pictures, error)) {
            std::fprintf(stderr, "amvinfo: %s\n", error.c_str());
            return 1;
        }
    }
    return status;
}
