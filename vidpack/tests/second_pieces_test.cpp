// A second encoded a picture at a time gives AmvEncoder's very bytes, in
// pieces no larger than one picture's bound, and stops when told to.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "second_pieces.h"
#include "vidpack.h"

namespace {

struct SecondCase {
    int width, height, framesPerSecond;
    int inputRate, channels, outputRate;
    int pictures;  // in the second encoded: fewer than the rate makes a short last second
};

// Grainy pictures (large payloads) and a sound ramp, the same every run.
struct Material {
    // The pictures are stored back to back, three bytes a pixel. The sound covers a full second at
    // the input rate however few pictures the case has.
    std::vector<uint8_t> pictures;
    std::vector<int16_t> sound;
    Material(const SecondCase& c, uint32_t seed)
        : pictures(size_t(c.width) * size_t(c.height) * 3 * size_t(c.pictures)),
          sound(size_t(c.inputRate) * size_t(c.channels)) {
        uint32_t x = seed;
        for (uint8_t& b : pictures) {
            // The unsigned multiplication wraps modulo 2^32 by definition, so the sequence is the
            // same on every platform. The top byte is used because the low bits of such a
            // generator repeat after short periods.
            x = x * 1664525u + 1013904223u;
            b = uint8_t(x >> 24);
        }
        for (size_t n = 0; n < sound.size(); ++n) sound[n] = int16_t(int((n * 53 + seed) % 20000) - 10000);
    }
    // The result points into this object's vectors, so the Material must outlive it. The count may
    // be lower than the number of stored pictures; one test passes 0.
    AmvEncInput input(int count) const { return AmvEncInput{0, sound.data(), count, pictures.data()}; }
};

AmvEncParam paramsOf(const SecondCase& c) {
    AmvEncParam p{};
    p.inputSampleRate = c.inputRate;
    p.inputChannels = c.channels;
    p.bitsPerSample = 16;
    p.outputSampleRate = c.outputRate;
    p.width = c.width;
    p.height = c.height;
    p.framesPerSecond = c.framesPerSecond;
    return p;
}

TEST(SecondPieces, SameBytesAsAWholeSecondInPiecesWithinTheirBound) {
    const SecondCase cases[] = {
        {176, 144, 120, 44100, 2, 22050, 120},  // high rate, stereo resampled
        {160, 120, 120, 22050, 1, 22050, 120},  // half last tile row
        {96, 64, 120, 8000, 1, 8000, 37},       // short last second
        {320, 240, 25, 48000, 2, 22050, 25},
    };
    for (const SecondCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.pictures));
        // Different seeds give the two seconds different contents, so mixing them up would show in
        // the bytes.
        const Material first(c, 1), second(c, 2);
        const AmvEncParam param = paramsOf(c);
        const size_t pieceBound = size_t(AmvMaxEncoderOutput(c.width, c.height, 1, c.inputRate));

        // Two seconds in a row, so the sound coder's state crosses a call.
        std::vector<uint8_t> whole;
        AmvEncState state;
        AmvEncoderInit(&param, &state);
        std::vector<uint8_t> area(size_t(AmvMaxEncoderOutput(c.width, c.height, c.pictures, c.inputRate)));
        for (const Material* m : {&first, &second}) {
            const AmvEncInput input = m->input(c.pictures);
            // The output area is reused for the next second, so its bytes are appended to the
            // whole stream at once. The count is asserted positive first, since a negative one
            // would make the copied range invalid.
            const int32_t n = AmvEncoder(&input, area.data(), &state);
            ASSERT_GT(n, 0);
            whole.insert(whole.end(), area.begin(), area.begin() + n);
        }
        AmvEncoderClose(&state);

        std::vector<uint8_t> pieced, piece(pieceBound);
        int pieces = 0;
        bool withinBound = true;
        // Starting again from a fresh state makes this run begin where the first one did. Without
        // it the sound coder would carry on from the end of the earlier run and the bytes could
        // differ.
        AmvEncoderInit(&param, &state);
        for (const Material* m : {&first, &second}) {
            const AmvEncInput input = m->input(c.pictures);
            // The sink copies each piece out while it is being called and returns true to ask for
            // the next. The piece buffer has room for just one picture's output.
            const int64_t n = vidpack::EncodeSecondInPieces(&input, &state, piece.data(), [&](const uint8_t* b, size_t k) {
                // The flag stays false once a piece has been too large, which leaves one check
                // after the run in place of one for every piece.
                withinBound = withinBound && k <= pieceBound;
                pieced.insert(pieced.end(), b, b + k);
                ++pieces;
                return true;
            });
            EXPECT_GT(n, 0);
        }
        AmvEncoderClose(&state);
        EXPECT_EQ(pieces, 2 * c.pictures);
        EXPECT_TRUE(withinBound);
        // Sizes are compared on their own to give a readable message. The contents go through a
        // plain truth test so that a mismatch does not print the whole vectors.
        EXPECT_EQ(pieced.size(), whole.size());
        EXPECT_TRUE(pieced == whole);

        // The two halves: every video chunk of the second first (the count
        // is not known yet), then the sound chunks between them.
        const size_t videoBound = 8 + size_t(AMV_MAX_VIDEO_PAYLOAD(c.width, c.height));
        const size_t soundBound = vidpack::SoundPieceBound(c.inputRate);
        std::vector<uint8_t> halves;
        AmvEncoderInit(&param, &state);
        for (const Material* m : {&first, &second}) {
            std::vector<std::vector<uint8_t>> video;
            for (int k = 0; k < c.pictures; ++k) {
                std::vector<uint8_t> chunk(videoBound);
                const size_t pictureBytes = size_t(c.width) * size_t(c.height) * 3;
                // The chunk is allocated at its bound and then cut to the number of bytes written.
                // A refused picture returns 0 and leaves it empty, which the next line catches.
                chunk.resize(vidpack::EncodeVideoPiece(m->pictures.data() + size_t(k) * pictureBytes, chunk.data()));
                ASSERT_GT(chunk.size(), 0u);
                video.push_back(chunk);
            }
            std::vector<uint8_t> sound(soundBound);
            // The sound pieces must be coded in rising order because each continues from the state
            // left by the one before. The video pieces take no state, which is why they can all be
            // made beforehand.
            for (int k = 0; k < c.pictures; ++k) {
                halves.insert(halves.end(), video[size_t(k)].begin(), video[size_t(k)].end());
                // Each call gets the start of the second's sound together with the picture count
                // and the index k, and finds its own share from these.
                const size_t n = vidpack::EncodeSoundPiece(m->sound.data(), c.pictures, k, &state, sound.data());
                ASSERT_GT(n, 0u);
                EXPECT_LE(n, soundBound);
                halves.insert(halves.end(), sound.begin(), sound.begin() + long(n));
            }
        }
        AmvEncoderClose(&state);
        EXPECT_TRUE(halves == whole);
    }
}

TEST(SecondPieces, HalvesWriteNothingForAnUnusableConfigurationOrPicture) {
    const SecondCase c{96, 64, 10, 8000, 1, 8000, 10};
    const Material m(c, 4);
    AmvEncParam param = paramsOf(c);
    AmvEncState state;
    AmvEncoderInit(&param, &state);
    std::vector<uint8_t> out(size_t(AmvMaxEncoderOutput(c.width, c.height, 1, c.inputRate)));
    // Valid indices run from 0 to the picture count less one, so 10 of 10, -1, and any index of an
    // empty second write nothing. The last valid index, 9, still works afterwards with the same
    // state.
    EXPECT_EQ(vidpack::EncodeSoundPiece(m.sound.data(), 10, 10, &state, out.data()), 0u);
    EXPECT_EQ(vidpack::EncodeSoundPiece(m.sound.data(), 10, -1, &state, out.data()), 0u);
    EXPECT_EQ(vidpack::EncodeSoundPiece(m.sound.data(), 0, 0, &state, out.data()), 0u);
    EXPECT_GT(vidpack::EncodeSoundPiece(m.sound.data(), 10, 9, &state, out.data()), 0u);
    AmvEncoderClose(&state);
    param.width = 100;  // not one of the sizes
    AmvEncoderInit(&param, &state);
    // The video half has no state argument, so its refusal depends on the configuration given to
    // the preceding init call. That is why each configuration is closed before the next is set up.
    EXPECT_EQ(vidpack::EncodeVideoPiece(m.pictures.data(), out.data()), 0u);
    EXPECT_EQ(vidpack::EncodeSoundPiece(m.sound.data(), 10, 0, &state, out.data()), 0u);
    AmvEncoderClose(&state);
}

TEST(SecondPieces, StopsWhenTheSinkRefusesAndWritesNothingForNoPictures) {
    const SecondCase c{96, 64, 10, 8000, 1, 8000, 10};
    const Material m(c, 3);
    const AmvEncParam param = paramsOf(c);
    AmvEncState state;
    AmvEncoderInit(&param, &state);
    std::vector<uint8_t> piece(size_t(AmvMaxEncoderOutput(c.width, c.height, 1, c.inputRate)));
    int calls = 0;
    AmvEncInput input = m.input(c.pictures);
    // The sink accepts two pieces and refuses the third, since 3 < 3 is false. The result is then
    // -1, and the count staying at 3 shows that nothing was offered after the refusal.
    EXPECT_EQ(vidpack::EncodeSecondInPieces(&input, &state, piece.data(), [&](const uint8_t*, size_t) { return ++calls < 3; }),
              -1);
    EXPECT_EQ(calls, 3);
    calls = 0;
    // A second without pictures is no error: the result is 0, distinct from the -1 of a refusal,
    // and the sink is not called at all.
    input = m.input(0);
    EXPECT_EQ(vidpack::EncodeSecondInPieces(&input, &state, piece.data(), [&](const uint8_t*, size_t) { return ++calls > 0; }),
              0);
    EXPECT_EQ(calls, 0);
    AmvEncoderClose(&state);
}

}  // namespace
