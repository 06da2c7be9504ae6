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
    // then says what is wrong.
    static std::unique_ptr<AmvStream> open(std::unique_ptr<ByteSource> source, std::string& why);

    const AmvHeader& header() const { return header_; }
    size_t pictureBytes() const { return decoder_.pictureBytes(); }
    int32_t framesPerSecond() const { return header_.framesPerSecond; }
    int32_t audioRate() const { return header_.audioRate; }
    // The header's length field, or when that is 0 the packed number of
    // seconds the pictures fill (a started second counts).
    int32_t packedDuration() const { return packedDuration_; }
    // Pictures and sound chunks in the file (counted on demand, once).
    int64_t pictureChunks();
    int64_t soundChunks();

    // Decodes the next second. `audio` holds audioCapacity samples;
    // `pictures` holds framesPerSecond() * pictureBytes() bytes. Neither is
    // written beyond that.
    SecondResult decodeSecond(int16_t* audio, size_t audioCapacity, uint8_t* pictures);

    const std::vector<ChunkProblem>& problems() const { return reader_.problems(); }

private:
    AmvStream(std::unique_ptr<ByteSource> source, const AmvHeader& header);
    void countChunks();

    std::unique_ptr<ByteSource> source_;
    AmvHeader header_;
    PictureDecoder decoder_;
    ChunkReader reader_;
    int32_t packedDuration_ = 0;
    int64_t pictureChunks_ = -1;
    int64_t soundChunks_ = -1;
    std::vector<uint8_t> payload_;
    // The last picture shown; damaged pictures are decoded over it.
    std::vector<uint8_t> lastPicture_;
};

}  // namespace vidsrc
