/*
 * Checks the fixed header, then walks the chunks behind it one at a time. peek() finds a chunk and
 * caches it along with the position after it; advance() commits that position, so a caller can
 * look at a chunk and leave it for later. When an identifier or size is bad, the problem is noted
 * and resync() scans forward for a header that plausibleAt() accepts. The source is read by
 * absolute offset, so several readers can walk the same one independently.
 */
#include "amv_container.h"

#include <cstring>

#include "amv_tables.h"

namespace vidsrc {

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool idAt(const uint8_t* bytes, size_t offset, const char* id) { return std::memcmp(bytes + offset, id, 4) == 0; }

bool isVideoId(const uint8_t* p) { return std::memcmp(p, "00dc", 4) == 0; }
bool isAudioId(const uint8_t* p) { return std::memcmp(p, "01wb", 4) == 0; }

// How far the search for the next chunk may look after damage.
constexpr uint64_t kResyncWindow = 32u << 20;
// Largest single read of that search.
constexpr size_t kResyncReadLimit = 64 * 1024;

}  // namespace

// The size and tag checks come before any field is stored, so those failures leave the header
// untouched; a failed range check leaves it filled in.
bool parseHeader(const uint8_t* b, size_t size, AmvHeader& h, std::string& why) {
    if (size < kHeaderBytes) {
        why = "file shorter than the 316-byte AMV header";
        return false;
    }
    struct Tag {
        size_t offset;
        const char* id;
    };
    static const Tag tags[] = {{0, "RIFF"},   {8, "AMV "},   {12, "LIST"},  {20, "hdrl"},  {24, "amvh"},
                               {88, "LIST"},  {96, "strl"},  {100, "strh"}, {164, "strf"}, {208, "LIST"},
                               {216, "strl"}, {220, "strh"}, {276, "strf"}, {304, "LIST"}, {312, "movi"}};
    for (const Tag& t : tags) {
        if (!idAt(b, t.offset, t.id)) {
            why = std::string("header has no \"") + t.id + "\" at byte " + std::to_string(t.offset);
            return false;
        }
    }
    h.microsPerFrame = int32_t(le32(b + 32));
    h.width = int32_t(le32(b + 64));
    h.height = int32_t(le32(b + 68));
    h.framesPerSecond = int32_t(le32(b + 72));
    h.lengthField = int32_t(le32(b + 84));
    h.audioFormat = le16(b + 284);
    h.channels = le16(b + 286);
    h.audioRate = int32_t(le32(b + 288));
    h.bytesPerSecond = int32_t(le32(b + 292));
    h.bitsPerSample = le16(b + 298);
    if (!isSupportedPictureSize(h.width, h.height)) {
        why = "unsupported picture size " + std::to_string(h.width) + " x " + std::to_string(h.height);
        return false;
    }
    // The lower bound matters as well: AmvStream divides by this rate when it derives a duration.
    if (h.framesPerSecond < 1 || h.framesPerSecond > kMaxFramesPerSecond) {
        why = "frame rate " + std::to_string(h.framesPerSecond) + " outside 1.." + std::to_string(kMaxFramesPerSecond);
        return false;
    }
    if (h.audioRate < 1 || h.audioRate > kMaxAudioRate) {
        why = "sound rate " + std::to_string(h.audioRate) + " outside 1.." + std::to_string(kMaxAudioRate);
        return false;
    }
    return true;
}

int32_t packDuration(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    int64_t hours = seconds / 3600;
    // Saturates at 32767:59:59, since more hours would turn the signed 16-bit field negative.
    if (hours > 32767) return int32_t(uint32_t(32767) << 16 | (59u << 8) | 59u);
    // 3725 seconds is 1 h 2 min 5 s and packs to 0x00010205.
    return int32_t((uint32_t(hours) << 16) | (uint32_t((seconds / 60) % 60) << 8) | uint32_t(seconds % 60));
}

bool isPlausibleLength(int32_t packed) {
    uint32_t u = uint32_t(packed);
    return packed != 0 && (u & 0xFF) < 60 && ((u >> 8) & 0xFF) < 60 && int16_t(uint16_t(u >> 16)) >= 0;
}

int64_t unpackDuration(int32_t packed) {
    uint32_t u = uint32_t(packed);
    return int64_t(u & 0xFF) + 60 * int64_t((u >> 8) & 0xFF) + 3600 * int64_t(int16_t(uint16_t(u >> 16)));
}

ChunkReader::ChunkReader(ByteSource& source, uint64_t start) : source_(source), position_(start) {}

void ChunkReader::note(uint64_t offset, std::string what, std::string id) {
    // The first problems tell the story; a badly damaged file must not
    // grow this list without bound.
    if (problems_.size() >= 64) return;
    problems_.push_back(ChunkProblem{offset, chunkCount_, std::move(id), std::move(what)});
}

// A chunk header at `offset` that names a known chunk whose payload fits the
// file and looks like its kind: used to find the way back after damage.
bool ChunkReader::plausibleAt(uint64_t offset) {
    uint8_t head[16];
    // Needs 16 readable bytes: the 8-byte chunk header and the first 8 of the payload, which the
    // checks below look into.
    if (source_.read(offset, head, sizeof head) != sizeof head) return false;
    uint32_t size = le32(head + 4);
    if (offset + 8 + uint64_t(size) > source_.size()) return false;
    // FF D8 is the JPEG start-of-image marker.
    if (isVideoId(head)) return size >= 4 && size <= kMaxVideoPayload && head[8] == 0xFF && head[9] == 0xD8;
    if (isAudioId(head)) {
        // Payload byte 2 is the step index and bytes 4 to 7 the sample count. The size must match
        // exactly, e.g. 3 samples need 8 + 2 = 10 bytes, so stray "01wb" bytes rarely pass.
        uint32_t samples = le32(head + 12);
        return size <= kMaxAudioPayload && head[10] <= 88 && uint64_t(size) == 8 + (uint64_t(samples) + 1) / 2;
    }
    return false;
}

// On success position_ is at the chunk found; on failure it is at the end of the file, which ends
// the walk. Callers rely on both.
bool ChunkReader::resync(uint64_t from) {
    // The window starts small and grows: the next chunk is usually a few
    // bytes away, and reading no more than about twice the distance searched
    // keeps the work linear in the file size however often damage repeats.
    size_t windowSize = 256;
    const uint64_t limit = from + kResyncWindow;
    for (uint64_t base = from; base < source_.size() && base < limit;) {
        if (window_.size() < windowSize) window_.resize(windowSize);
        const std::vector<uint8_t>& window = window_;
        size_t got = source_.read(base, window_.data(), windowSize);
        if (got < 4) break;
        // Bounded by the bytes read, as the buffer may be larger and hold data from an earlier
        // search.
        for (size_t i = 0; i + 4 <= got; ++i) {
            if ((isVideoId(&window[i]) || isAudioId(&window[i])) && plausibleAt(base + i)) {
                position_ = base + i;
                return true;
            }
        }
        // A full 256-byte window tests starts 0 to 252, so the next begins at 253 and no start is
        // skipped or repeated. At least 4 bytes were read, so the base always moves on.
        base += got - 3;  // ids may straddle windows
        if (windowSize < kResyncReadLimit) windowSize *= 2;
    }
    position_ = source_.size();
    return false;
}

// Repeated calls return the cached chunk until advance(), so damage is noted once.
bool ChunkReader::peek(Chunk& chunk) {
    if (peeked_) {
        chunk = current_;
        return true;
    }
    const uint64_t fileSize = source_.size();
    while (position_ < fileSize) {
        uint8_t head[8];
        size_t got = source_.read(position_, head, sizeof head);
        if (got < sizeof head) {
            note(position_, "file ends inside a chunk header");
            position_ = fileSize;
            return false;
        }
        const bool video = isVideoId(head), audio = isAudioId(head);
        if (!video && !audio) {
            char id[5] = {};
            // Bytes outside printable ASCII become '?' to keep the message readable.
            for (int i = 0; i < 4; ++i) id[i] = (head[i] >= 0x20 && head[i] < 0x7F) ? char(head[i]) : '?';
            note(position_, std::string("unknown chunk identifier \"") + id + "\"");
            // Starts one byte on, as this position has just failed; the loop then reads the header
            // found there afresh.
            if (!resync(position_ + 1)) return false;
            continue;
        }
        Chunk c;
        c.kind = video ? ChunkKind::Video : ChunkKind::Audio;
        c.offset = position_;
        c.declaredSize = le32(head + 4);
        c.index = chunkCount_;
        // Cannot wrap, because the full 8-byte header was read.
        const uint64_t available = fileSize - (position_ + 8);
        const uint32_t limit = video ? kMaxVideoPayload : kMaxAudioPayload;
        if (c.declaredSize <= available && c.declaredSize <= limit) {
            c.size = c.declaredSize;
            nextPosition_ = position_ + 8 + c.size;
        } else {
            // Deliver what there is, then look for the next good chunk.
            note(position_,
                 "chunk size " + std::to_string(c.declaredSize) +
                     (c.declaredSize > available ? " runs past the end of the file" : " is implausible"),
                 video ? "00dc" : "01wb");
            // The payload ends where the next good chunk begins (or at the
            // end of the file), so no byte is delivered twice.
            uint64_t saved = position_;
            // The result can be ignored: with no good chunk ahead, position_ becomes the file size
            // and the payload runs to the end.
            resync(position_ + 8);
            nextPosition_ = position_;
            position_ = saved;
            // For a bad chunk at 1000 and the next good one at 1300, 1300 - 1008 = 292 bytes are
            // delivered and the walk resumes at 1300.
            uint64_t usable = nextPosition_ - (position_ + 8);
            if (usable > limit) usable = limit;
            c.size = uint32_t(c.declaredSize < usable ? c.declaredSize : usable);
        }
        current_ = c;
        peeked_ = true;
        chunk = c;
        return true;
    }
    return false;
}

// Does nothing without a preceding peek(), so a second call cannot skip a chunk. Only chunks
// passed here are counted; unknown identifiers do not use up an index.
void ChunkReader::advance() {
    if (!peeked_) return;
    peeked_ = false;
    position_ = nextPosition_;
    ++chunkCount_;
}

// Uses the chunk's own offset, not position_, so it also works after advance(), as AmvStream does.
// A short read returns false but leaves the bytes that were read in the payload.
bool ChunkReader::readPayload(const Chunk& chunk, std::vector<uint8_t>& payload) {
    payload.resize(chunk.size);
    if (chunk.size == 0) return true;
    size_t got = source_.read(chunk.offset + 8, payload.data(), chunk.size);
    payload.resize(got);
    return got == chunk.size;
}

}  // namespace vidsrc
