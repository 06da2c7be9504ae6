// Moving to a second without decoding: after seekSecond(s) the next call
// must deliver, byte for byte, what the (s+1)-th call of a decode from the
// start delivers, on intact movies and on damaged ones (where a damaged
// picture is decoded over the one before it, so the skip must rebuild it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "amv_stream.h"
#include "testkit.h"

using testkit::Bytes;

namespace {

const int kWidth = 96, kHeight = 64, kFps = 5, kRate = 4000, kSpp = 800;

struct Second {
    vidsrc::SecondResult result;
    std::vector<int16_t> audio;
    Bytes pictures;
    bool operator==(const Second& o) const {
        return result.ended == o.result.ended && result.audioCount == o.result.audioCount &&
               result.pictureCount == o.result.pictureCount && audio == o.audio && pictures == o.pictures;
    }
};

// Every tile of picture i has its own level, so a picture decoded over the
// wrong predecessor shows it in every tile it does not cover itself.
Bytes movie(int pictureCount) {
    Bytes file = testkit::amvHeader(kWidth, kHeight, kFps, kRate);
    int16_t predictor = 0;
    uint8_t index = 0;
    for (int i = 0; i < pictureCount; ++i) {
        testkit::appendChunk(file, "00dc", testkit::flatTilePicture(kWidth, kHeight, [i](int tx, int ty) {
                                 return testkit::Ycc{16 + (7 * i + 13 * tx + 29 * ty) % 220, 100 + (i * 11) % 60,
                                                     160 - (i * 5 + tx) % 50};
                             }));
        std::vector<int16_t> tone(kSpp);
        for (int n = 0; n < kSpp; ++n) tone[size_t(n)] = int16_t(6000 * std::sin(0.05 * (i * kSpp + n)));
        testkit::appendChunk(file, "01wb", testkit::soundChunk(tone, predictor, index));
    }
    return file;
}

std::vector<size_t> chunkOffsets(const Bytes& file) {
    std::vector<size_t> offsets;
    for (size_t at = 316; at + 8 <= file.size();) {
        offsets.push_back(at);
        at += 8 + (uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 |
                   uint32_t(file[at + 7]) << 24);
    }
    return offsets;
}

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Empties the payload of the chunk at `at` (its size becomes 0).
void emptyChunk(Bytes& f, size_t at) {
    uint32_t size = uint32_t(f[at + 4]) | uint32_t(f[at + 5]) << 8 | uint32_t(f[at + 6]) << 16 |
                    uint32_t(f[at + 7]) << 24;
    f.erase(f.begin() + long(at + 8), f.begin() + long(at + 8 + size));
    put32(f, at + 4, 0);
}

std::unique_ptr<vidsrc::AmvStream> open(const Bytes& file) {
    std::string why;
    return vidsrc::AmvStream::open(std::make_unique<vidsrc::MemorySource>(file.data(), file.size()), why);
}

Second decodeNext(vidsrc::AmvStream& stream) {
    Second s;
    const size_t capacity = size_t(4) * size_t(stream.audioRate());
    s.audio.assign(capacity, 0);
    s.pictures.assign(stream.pictureBytes() * size_t(stream.framesPerSecond()), 0);
    s.result = stream.decodeSecond(s.audio.data(), capacity, s.pictures.data());
    s.audio.resize(size_t(s.result.audioCount));
    if (s.result.pictureCount == 0) s.pictures.clear();
    return s;
}

// Every second of a decode from the start, then the call that says "end".
std::vector<Second> decodeFromStart(const Bytes& file) {
    auto stream = open(file);
    std::vector<Second> all;
    if (!stream) return all;
    do all.push_back(decodeNext(*stream));
    while (!all.back().result.ended && all.size() < 1000);
    return all;
}

// Seeks a fresh stream to every second (and past the end), and one stream
// through a jumbled order of seconds, forward and back; each lands where a
// decode from the start is.
void expectSeeksMatch(const Bytes& file) {
    const std::vector<Second> reference = decodeFromStart(file);
    ASSERT_FALSE(reference.empty());
    const int64_t seconds = int64_t(reference.size()) - 1;
    for (int64_t s = 0; s <= seconds + 2; ++s) {
        SCOPED_TRACE("fresh stream, second " + std::to_string(s));
        auto stream = open(file);
        ASSERT_EQ(stream->seconds(), seconds);
        const int64_t landed = stream->seekSecond(s);
        ASSERT_EQ(landed, std::min(s, seconds));
        EXPECT_TRUE(decodeNext(*stream) == reference[size_t(landed)]);
        if (landed < seconds) EXPECT_TRUE(decodeNext(*stream) == reference[size_t(landed + 1)]);
    }
    auto stream = open(file);
    testkit::Lcg random(7u);
    for (int jump = 0; jump < 40; ++jump) {
        const int64_t s = int64_t(random.Next() % uint32_t(seconds + 1));
        SCOPED_TRACE("jump " + std::to_string(jump) + " to second " + std::to_string(s));
        ASSERT_EQ(stream->seekSecond(s), s);
        ASSERT_TRUE(decodeNext(*stream) == reference[size_t(s)]);
    }
    EXPECT_EQ(stream->seekSecond(-1), -1);
}

}  // namespace

TEST(Seek, IntactMovieLandsOnEverySecond) {
    expectSeeksMatch(movie(33));  // six full seconds and a short seventh
}

TEST(Seek, DamagedMoviesLandWhereDecodingDoes) {
    const Bytes good = movie(40);
    const std::vector<size_t> c = chunkOffsets(good);  // picture i: c[2i], its sound c[2i+1]
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        // A picture cut short keeps the tiles of the one before it.
        {"first picture of a second cut short", [&](Bytes& f) { put32(f, c[20] + 4, 40); }},
        // Two empty pictures in a row: both repeat the picture before them.
        {"empty pictures across a second's start",
         [&](Bytes& f) {
             emptyChunk(f, c[2 * 16]);
             emptyChunk(f, c[2 * 15]);
         }},
        {"scrambled entropy data",
         [&](Bytes& f) {
             for (size_t i = c[10] + 14; i < c[11] - 2; ++i) f[i] = uint8_t(i * 97 + 13);
         }},
        {"junk between chunks", [&](Bytes& f) { f.insert(f.begin() + long(c[13]), 29, 0x55); }},
        {"picture size past the end", [&](Bytes& f) { put32(f, c[30] + 4, 0xFFFFFFF0u); }},
        {"sound size past the end", [&](Bytes& f) { put32(f, c[25] + 4, 0x7FFFFFFFu); }},
        // The last second: two empty pictures, filled up from the second
        // before.
        {"short last second of empty pictures",
         [&](Bytes& f) {
             f.resize(c[2 * 37]);
             emptyChunk(f, c[2 * 36]);
             emptyChunk(f, c[2 * 35]);
         }},
        {"cut inside a picture", [&](Bytes& f) { f.resize(c[2 * 22] + 50); }},
        {"only sound", [&](Bytes& f) {
             for (size_t i = 0; i < c.size(); i += 2) std::memcpy(&f[c[i]], "01wb", 4);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes file = good;
        k.damage(file);
        expectSeeksMatch(file);
    }
}

TEST(Seek, RandomlyDamagedMoviesLandWhereDecodingDoes) {
    const Bytes good = movie(24);
    testkit::Lcg random(4242u);
    auto next = [&random]() { return random.Next(); };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes file = good;
        int edits = 1 + int(next() % 12);
        for (int e = 0; e < edits; ++e) file[316 + next() % (file.size() - 316)] = uint8_t(next());
        if (round % 4 == 0) file.resize(316 + next() % (file.size() - 316));
        expectSeeksMatch(file);
    }
}
