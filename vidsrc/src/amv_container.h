// The AMV container: a fixed 316-byte RIFF-shaped header, then "00dc"
// (picture) and "01wb" (sound) chunks back to back with no padding, no index
// and no end marker. The reader trusts nothing: every size is checked
// against the file, and after damage it searches for the next plausible
// chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"

namespace vidsrc {

constexpr size_t kHeaderBytes = 316;
// Largest payloads accepted: a 1280 x 960 picture of the worst kind is below
// 12 MiB; a second of sound at 192 kHz is below 100 KiB.
constexpr uint32_t kMaxVideoPayload = 16u << 20;
constexpr uint32_t kMaxAudioPayload = 1u << 20;
constexpr int32_t kMaxFramesPerSecond = 120;
constexpr int32_t kMaxAudioRate = 192000;

struct AmvHeader {
    int32_t microsPerFrame = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t framesPerSecond = 0;
    int32_t lengthField = 0;  // packed: seconds, minutes, hours (signed 16-bit)
    int32_t audioFormat = 0;
    int32_t channels = 0;
    int32_t audioRate = 0;
    int32_t bytesPerSecond = 0;
    int32_t bitsPerSample = 0;
};

// Parses and checks the header bytes; on failure `why` says what is wrong.
bool parseHeader(const uint8_t* bytes, size_t size, AmvHeader& header, std::string& why);

// Packs whole seconds as the header's length field does.
int32_t packDuration(int64_t seconds);
// True for a filled-in length: seconds and minutes 0..59, hours 0..32767,
// not all zero.
bool isPlausibleLength(int32_t packed);
// Seconds of a packed length (hours taken as signed 16-bit).
int64_t unpackDuration(int32_t packed);

enum class ChunkKind { Video, Audio };

struct Chunk {
    ChunkKind kind = ChunkKind::Video;
    uint64_t offset = 0;        // of the 8-byte chunk header
    uint32_t declaredSize = 0;  // as written in the file
    uint32_t size = 0;          // payload bytes actually readable
    int index = 0;              // 0-based count of chunks found before it
};

struct ChunkProblem {
    uint64_t offset = 0;  // byte offset in the file where it goes wrong
    int chunkIndex = 0;   // index the chunk there would have had
    std::string id;       // "00dc" / "01wb" when the identifier is known
    std::string what;
};

class ChunkReader {
public:
    explicit ChunkReader(ByteSource& source, uint64_t start = kHeaderBytes);

    // Finds the chunk at the current position without moving past it;
    // false at the end of the data. Damage found on the way is recorded.
    bool peek(Chunk& chunk);
    // Moves past the chunk found by the last peek().
    void advance();
    bool next(Chunk& chunk) {
        if (!peek(chunk)) return false;
        advance();
        return true;
    }
    // Reads the payload of a chunk (chunk.size bytes).
    bool readPayload(const Chunk& chunk, std::vector<uint8_t>& payload);

    const std::vector<ChunkProblem>& problems() const { return problems_; }

private:
    bool resync(uint64_t from);
    bool plausibleAt(uint64_t offset);
    void note(uint64_t offset, std::string what, std::string id = std::string());

    ByteSource& source_;
    uint64_t position_;
    uint64_t nextPosition_ = 0;  // after the peeked chunk
    bool peeked_ = false;
    Chunk current_;
    int chunkCount_ = 0;
    std::vector<ChunkProblem> problems_;
    std::vector<uint8_t> window_;  // resync's read buffer, kept between searches
};

}  // namespace vidsrc
