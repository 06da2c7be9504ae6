// libFuzzer target for the file reader and the picture decoder.
// The first input byte picks what the rest is:
//   0..63    a whole AMV file;
//   64..191  the chunks after a valid header whose picture size, frame rate
//            and sound rate come from the byte (reaches chunk parsing,
//            sound and picture decoding quickly);
//   192..255 one picture payload for one of the ten sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "amv_stream.h"
#include "amv_tables.h"
#include "picture_decoder.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> validHeader(int width, int height, int fps, int rate) {
    std::vector<uint8_t> h(316, 0);
    auto id = [&h](size_t at, const char* s) { std::memcpy(&h[at], s, 4); };
    id(0, "RIFF"), id(8, "AMV "), id(12, "LIST"), id(20, "hdrl"), id(24, "amvh"), id(88, "LIST"), id(96, "strl");
    id(100, "strh"), id(164, "strf"), id(208, "LIST"), id(216, "strl"), id(220, "strh"), id(276, "strf");
    id(304, "LIST"), id(312, "movi");
    put32(&h[64], uint32_t(width));
    put32(&h[68], uint32_t(height));
    put32(&h[72], uint32_t(fps));
    put32(&h[288], uint32_t(rate));
    return h;
}

void decodeMovie(const uint8_t* data, size_t size) {
    std::string why;
    auto stream = vidsrc::AmvStream::open(std::make_unique<vidsrc::MemorySource>(data, size), why);
    if (!stream) return;
    stream->pictureChunks();
    const size_t capacity = size_t(4) * size_t(stream->audioRate());
    std::vector<int16_t> audio(capacity);
    std::vector<uint8_t> pictures(stream->pictureBytes() * size_t(stream->framesPerSecond()));
    for (int call = 0; call < 64; ++call) {
        if (stream->decodeSecond(audio.data(), capacity, pictures.data()).ended) break;
    }
    // Skips back and forth, each followed by a decode (which may have to
    // rebuild the picture a damaged one is decoded over).
    const int64_t seconds = stream->seconds();
    for (int64_t target : {seconds / 2, int64_t(0), seconds - 1, seconds + 1, int64_t(size % 7)}) {
        stream->seekSecond(target);
        stream->decodeSecond(audio.data(), capacity, pictures.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode < 64) {
        decodeMovie(data, size);
    } else if (mode < 192) {
        const vidsrc::PictureSize& s = vidsrc::kPictureSizes[mode % 4];  // the small sizes keep runs fast
        std::vector<uint8_t> file = validHeader(s.width, s.height, 1 + (mode >> 3) % 30, 1000 + 1000 * (mode % 23));
        file.insert(file.end(), data, data + size);
        decodeMovie(file.data(), file.size());
    } else {
        const vidsrc::PictureSize& s = vidsrc::kPictureSizes[mode % 10];
        vidsrc::PictureDecoder decoder(s.width, s.height);
        std::vector<uint8_t> picture(decoder.pictureBytes());
        decoder.decode(data, size, picture.data());
    }
    return 0;
}
