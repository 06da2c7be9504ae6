// An open AMV movie delivered one second per call: exactly F pictures
// (24-bit BGR, bottom row first) and the sound of those pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "amv_container.h"
#include "byte_source.h"
#include "picture_decoder.h"

namespace vidsrc {

struct SecondResult {
    int32_t audioCount = 0;    // 16-bit samples written
    int32_t pictureCount = 0;  // 0 or framesPerSecond
    bool ended = false;        // nothing more: both counts are 0
};

class AmvStream {
public:
    // Null when the source is not an AMV movie this decoder handles; `why`
    // then says what is wrong. Opening walks the chunk headers once (no
    // payload is read) to index where every second starts.
    static std::unique_ptr<AmvStream> open(std::unique_ptr<ByteSource> source, std::string& why);

    const AmvHeader& header() const { return header_; }
    size_t pictureBytes() const { return decoder_.pictureBytes(); }
    int32_t framesPerSecond() const { return header_.framesPerSecond; }
    int32_t audioRate() const { return header_.audioRate; }
    // The header's length field, or when that is 0 or not a valid packed
    // length, the packed number of seconds the pictures fill (a started
    // second counts: it is one more call).
    int32_t packedDuration() const { return packedDuration_; }
    // Pictures and sound chunks in the file.
    int64_t pictureChunks() const { return pictureChunks_; }
    int64_t soundChunks() const { return soundChunks_; }
    // Calls of decodeSecond that deliver something, from the start.
    int64_t seconds() const { return seconds_; }
    // The 0-based second the next decodeSecond delivers (seconds() at the end).
    int64_t position() const { return second_; }

    // Decodes the next second. `audio` holds audioCapacity samples;
    // `pictures` holds framesPerSecond() * pictureBytes() bytes. Neither is
    // written beyond that.
    SecondResult decodeSecond(int16_t* audio, size_t audioCapacity, uint8_t* pictures);

    // Moves to `second` without decoding, so that the next decodeSecond
    // delivers what it would after `second` calls from the start; at or past
    // the end, moves to the end. Returns the new position, -1 for a negative
    // second.
    int64_t seekSecond(int64_t second);

    // Damage found in the chunk layout (all of it is found while opening).
    const std::vector<ChunkProblem>& problems() const { return problems_; }

private:
    AmvStream(std::unique_ptr<ByteSource> source, const AmvHeader& header);
    void buildIndex();
    // Moves past the next chunk of the second being read, counting its
    // pictures; false once the second is complete or the data has ended.
    bool nextInSecond(ChunkReader& reader, int32_t& pictures, Chunk& chunk) const;
    // File offset where `second` (0..seconds()) starts.
    uint64_t secondOffset(int64_t second);
    // Rebuilds lastPicture_ as decoding from the start leaves it when the
    // current second begins (needed after a seek only where a picture is
    // damaged or missing, since a whole picture replaces every pixel).
    void restoreLastPicture();

    std::unique_ptr<ByteSource> source_;
    AmvHeader header_;
    PictureDecoder decoder_;
    std::unique_ptr<ChunkReader> reader_;  // at the next chunk to deliver
    int32_t packedDuration_ = 0;
    int64_t pictureChunks_ = 0;
    int64_t soundChunks_ = 0;
    int64_t seconds_ = 0;
    int64_t second_ = 0;
    // Start offsets of seconds 0, stride, 2 x stride, ...: every second for
    // any real movie; the stride doubles only when a file of tiny chunks
    // would make the index large.
    std::vector<uint64_t> secondStarts_;
    int64_t stride_ = 1;
    std::vector<ChunkProblem> problems_;
    std::vector<uint8_t> payload_;
    std::vector<uint8_t> restorePayload_;
    // The last picture shown; damaged pictures are decoded over it. After a
    // seek it is stale until a whole picture is decoded or it is rebuilt.
    std::vector<uint8_t> lastPicture_;
    bool lastPictureKnown_ = true;
};

}  // namespace vidsrc
