// The library as callers see it: loaded at run time (vidpack.dll through
// LoadLibrary/GetProcAddress under Windows, libvidpack.so through dlopen
// natively), driven only through its four exported functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#endif

#include "vidpack.h"

namespace {

// Loads the encoder library once per process, looks up its four entry points and runs each test
// through those pointers. Integer generators supply repeatable pictures and sound, and a chunk
// splitter and an ADPCM decoder take the output apart again, so that structure, carried sound
// state and signal quality can be checked without the library's own code. A fixed hash pins the
// exact bytes, and the thread tests repeat that encoding under different VIDPACK_THREADS values.
// The library holds one configuration per process, so each encoding starts with its own init and
// encodings must not overlap.
struct Library {
    decltype(&AmvEncoderInit) init = nullptr;
    decltype(&AmvHeaderEncoder) header = nullptr;
    decltype(&AmvEncoder) encode = nullptr;
    decltype(&AmvEncoderClose) close = nullptr;
    void *handle = nullptr;

    // Gives null for a name the library does not export. The constructor relies on this to leave a
    // missing entry point null, and the export test to prove that a name is absent.
    void *Find(const char *name) const
    {
#ifdef _WIN32
        return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
        return dlsym(handle, name);
#endif
    }

    // Leaves all four pointers null when loading fails, so that the fixture can report it instead
    // of a test calling through a bad address.
    Library()
    {
#ifdef _WIN32
        handle = LoadLibraryA("vidpack.dll");
#else
        // RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load
        // rather than a later call. RTLD_LOCAL keeps its names out of the global lookup scope,
        // leaving Find as the way to reach them.
        handle = dlopen(VIDPACK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
        if (!handle)
            return;
        init = reinterpret_cast<decltype(init)>(Find("AmvEncoderInit"));
        header = reinterpret_cast<decltype(header)>(Find("AmvHeaderEncoder"));
        encode = reinterpret_cast<decltype(encode)>(Find("AmvEncoder"));
        close = reinterpret_cast<decltype(close)>(Find("AmvEncoderClose"));
    }
};

// The static is built on the first call and shared by all tests. The handle is not closed, so the
// pointers stay valid until the process ends.
const Library &Lib()
{
    static const Library library;
    return library;
}

class EncoderApi : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, which is why the bodies
    // call the four pointers without checking them.
    void SetUp() override
    {
        ASSERT_NE(Lib().handle, nullptr) << "library not loaded";
        ASSERT_TRUE(Lib().init && Lib().header && Lib().encode && Lib().close);
    }
};

// Assembles the value byte by byte because chunks can start at odd offsets, where a direct 32-bit
// read would be misaligned. It also makes the result independent of the host's byte order.
uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Fields not named here stay zero, among them movieLength, which a test sets itself when it
// matters.
AmvEncParam Param(int rate, int channels, int requested, int width, int height, int fps)
{
    AmvEncParam p{};
    p.inputSampleRate = rate;
    p.inputChannels = channels;
    p.bitsPerSample = 16;
    p.outputSampleRate = requested;
    p.width = width;
    p.height = height;
    p.framesPerSecond = fps;
    return p;
}

// Deterministic integer-only test material (no libm: the same bytes must
// come out natively and under Wine).
struct Lcg {
    uint32_t state;
    // Arithmetic wraps modulo 2^32, which unsigned types guarantee. Callers shift the result right
    // and use the top bits, because the low bits of such a generator repeat after very short
    // periods. The golden hash depends on these constants.
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
};

// Pictures are numbered from first, so calls with first = second * fps continue the motion where
// the previous second stopped. The noise is seeded from first as well, so each call can be
// repeated on its own.
std::vector<uint8_t> MovingPictures(int width, int height, int count, int first)
{
    std::vector<uint8_t> out(size_t(width) * height * 3 * count);
    Lcg noise{uint32_t(first) * 977u + 1u};
    size_t i = 0;
    for (int n = first; n < first + count; ++n)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The disc's centre moves 3 pixels right per picture and wraps at the edge: at
                // width 160, picture 54 has it at 162 % 160 = 2.
                const int dx = x - (n * 3) % width, dy = y - height / 2;
                const bool disc = dx * dx + dy * dy < (height / 4) * (height / 4);
                // The top three bits give 0 to 7, hence grain from -4 to 3. It is drawn for disc
                // pixels too, so the noise sequence does not depend on where the disc lies.
                const int grain = int(noise.Next() >> 29) - 4;
                // The mask wraps rather than clamps: at x = 0 a grain of -4 gives 252, so the left
                // edge has hard dark-to-bright steps for the coder to deal with.
                out[i++] = uint8_t(disc ? 230 : (x * 255 / width + grain) & 0xFF);
                out[i++] = uint8_t((y * 255 / height + n * 2) & 0xFF);
                out[i++] = uint8_t(disc ? 40 : ((x + y + n * 5) / 2 + grain) & 0xFF);
            }
    return out;
}

// Rises from -amplitude to its peak over half a period and falls back. With period 100 and
// amplitude 12000, t = 0 gives -12000, t = 25 gives 0 and t = 50 gives 12000. An odd period
// overshoots a little: period 37 with amplitude 9000 peaks at 9486, so leave headroom below 32767.
int Triangle(long t, long period, int amplitude)
{
    const long phase = t % period;
    const long half = period / 2;
    const long v = phase < half ? phase : period - phase;
    return int((v * 4 * amplitude) / period - amplitude);
}

// Returns rate interleaved frames. The two channels differ, so an encoder that dropped or swapped
// samples while mixing down would change the result.
std::vector<int16_t> StereoSound(int rate, int second)
{
    std::vector<int16_t> out(size_t(rate) * 2);
    Lcg noise{uint32_t(second) + 99u};
    for (int i = 0; i < rate; ++i) {
        // Counts frames from the start of the file, not of the second, so the left wave's phase
        // runs on across calls.
        const long t = long(second) * rate + i;
        // The top six bits give noise from -32 to 31, which keeps the left channel within about
        // 12032 of zero.
        out[2 * i] = int16_t(Triangle(t, 100, 12000) + int(noise.Next() >> 26) - 32);
        // The period grows by one every 4410 frames, from 37 to 86, and then starts over. At 44100
        // Hz that sweeps the right channel down from about 1192 Hz.
        out[2 * i + 1] = int16_t(Triangle(t, 37 + (t / 4410) % 50, 9000));
    }
    return out;
}

// Passing an earlier result as hash continues it, so hashing two pieces in turn gives the value of
// the joined bytes.
uint64_t Fnv1a64(const uint8_t *data, size_t size, uint64_t hash = 0xcbf29ce484222325ull)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

struct Chunk {
    std::string id;
    size_t offset;   // of the payload
    uint32_t size;
};

// Splits a run of chunks; fails if anything does not parse exactly.
std::vector<Chunk> SplitChunks(const uint8_t *data, size_t size)
{
    std::vector<Chunk> chunks;
    size_t at = 0;
    // Stops when fewer than 8 bytes remain, too few for an id and a size. Leftover bytes, or a
    // size field that points past the end, both leave at different from size and fail the check
    // after the loop.
    while (at + 8 <= size) {
        Chunk c{std::string(reinterpret_cast<const char *>(data + at), 4), at + 8, Le32(data + at + 4)};
        // Steps by the exact payload size without rounding up to an even offset: these chunks
        // carry no padding byte after an odd payload.
        at += 8 + c.size;
        chunks.push_back(c);
    }
    EXPECT_EQ(at, size) << "chunks do not end exactly at the end";
    return chunks;
}

// Standard IMA ADPCM decoder.
struct ImaDecoder {
    int predictor = 0;
    int index = 0;
    // Takes one 4-bit code, updates predictor and index, and returns the new sample. From the zero
    // state, code 7 uses step 7: diff = 0 + 7 + 3 + 1 = 11, so the sample is 11 and the index
    // becomes 8, which selects step 16 for the next code.
    int Decode(int code)
    {
        static const int steps[89] = {
            7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
        static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        // The step must be read before the index is adjusted, since a code is scaled by the step
        // its predecessors left behind.
        const int step = steps[index];
        int diff = step >> 3;
        if (code & 4) diff += step;
        if (code & 2) diff += step >> 1;
        if (code & 1) diff += step >> 2;
        predictor += (code & 8) ? -diff : diff;
        predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
        index += adjust[code & 7];
        // Keeps the index inside the 89-entry table, as the next call reads steps[index]
        // unchecked.
        index = index < 0 ? 0 : index > 88 ? 88 : index;
        return predictor;
    }
};

// Decodes one "01wb" payload, checking its header against the decoder's
// carried state; appends the samples.
void DecodeSoundPayload(const uint8_t *payload, uint32_t size, ImaDecoder &decoder, uint8_t reserved,
                        std::vector<int> &samples)
{
    // Compared before any code of this chunk is decoded: the header holds the encoder's state at
    // the chunk's start, which must equal what decoding all earlier chunks produced. The caller
    // therefore passes the same decoder for consecutive chunks.
    EXPECT_EQ(int16_t(Le16(payload)), decoder.predictor);
    EXPECT_EQ(payload[2], decoder.index);
    EXPECT_EQ(payload[3], reserved);
    const uint32_t n = Le32(payload + 4);
    // Two samples share a byte and an odd count rounds up: 1837 samples take 919 bytes, so the
    // payload is 927. The check is fatal because the loop below would otherwise read past a short
    // payload.
    ASSERT_EQ(size, 8 + (n + 1) / 2);
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t byte = payload[8 + k / 2];
        // The earlier sample of each pair sits in the high four bits.
        samples.push_back(decoder.Decode(k % 2 ? byte & 0x0F : byte >> 4));
    }
    // With an odd count the last low nibble belongs to no sample and must be zero, so that the
    // output is fully determined by the input.
    if (n % 2) {
        EXPECT_EQ(payload[8 + n / 2] & 0x0F, 0);
    }
}

// --- Exports and header ---------------------------------------------------

TEST_F(EncoderApi, OnlyUnadornedNamesAreExported)
{
    // Covers a leading underscore, the @n suffixes of __stdcall, and an internal function in both
    // its mangled and its plain spelling. A caller that looks entry points up by name depends on
    // the unadorned form.
    for (const char *name : {"_AmvEncoder", "AmvEncoder@12", "AmvEncoderInit@8",
                             "_ZN7vidpack19FindPictureGeometryEii", "FindPictureGeometry"})
        EXPECT_EQ(Lib().Find(name), nullptr) << name;
}

TEST_F(EncoderApi, HeaderBytes)
{
    AmvEncParam p = Param(44100, 2, 22050, 160, 120, 12);
    // The high half is set on purpose: the header stores the low 16 bits, so 0x0010 is expected at
    // offset 298.
    p.bitsPerSample = 0x12340010;
    p.movieLength = 0x0002031E;   // 2:03:30
    AmvEncState state{};
    ASSERT_EQ(Lib().init(&p, &state), 1);
    // Spare bytes behind the header keep their fill pattern unless the library writes too far; the
    // first of them is checked below.
    uint8_t h[AMV_HEADER_BYTES + 4];
    std::memset(h, 0xEE, sizeof h);
    ASSERT_EQ(Lib().header(nullptr, h), 316);
    EXPECT_EQ(h[316], 0xEE);

    struct Id {
        size_t offset;
        const char *text;
    };
    for (const Id &id : {Id{0, "RIFF"}, Id{8, "AMV "}, Id{12, "LIST"}, Id{20, "hdrl"}, Id{24, "amvh"},
                         Id{88, "LIST"}, Id{96, "strl"}, Id{100, "strh"}, Id{164, "strf"}, Id{208, "LIST"},
                         Id{216, "strl"}, Id{220, "strh"}, Id{276, "strf"}, Id{304, "LIST"}, Id{312, "movi"}})
        EXPECT_EQ(std::string(reinterpret_cast<char *>(h + id.offset), 4), id.text) << id.offset;
    struct Field {
        size_t offset;
        uint32_t value;
    };
    // The zeros at 4, 16, 92, 212 and 308 are the size fields of the RIFF and LIST entries, which
    // this header leaves unfilled. Offset 32 is 1000000 / 12 rounded down. The 44100 at offset 292
    // is twice the stored rate of 22050, two bytes per mono sample, and matches the input rate
    // only by coincidence.
    for (const Field &f : {Field{4, 0}, Field{16, 0}, Field{28, 56}, Field{32, 83333}, Field{64, 160},
                           Field{68, 120}, Field{72, 12}, Field{76, 1}, Field{80, 0}, Field{84, 0x0002031E},
                           Field{92, 0}, Field{104, 56}, Field{168, 36}, Field{212, 0}, Field{224, 48},
                           Field{280, 20}, Field{288, 22050}, Field{292, 44100}, Field{308, 0}})
        EXPECT_EQ(Le32(h + f.offset), f.value) << f.offset;
    EXPECT_EQ(Le16(h + 284), 1);
    EXPECT_EQ(Le16(h + 286), 1);   // one channel, whatever the input has
    EXPECT_EQ(Le16(h + 296), 2);
    EXPECT_EQ(Le16(h + 298), 0x0010);
    EXPECT_EQ(Le32(h + 300), 0u);
    // Each start is paired with the offset of the next checked field or id, so the stretches
    // between them must be entirely zero.
    for (size_t zero : {size_t(36), size_t(108), size_t(172), size_t(228)}) {
        const size_t end = zero == 36 ? 64 : zero == 108 ? 164 : zero == 172 ? 208 : 276;
        for (size_t i = zero; i < end; ++i)
            ASSERT_EQ(h[i], 0) << i;
    }

    // A second call with a non-null first argument must give the same bytes, which shows that the
    // argument is ignored and that writing the header changes nothing.
    uint8_t again[AMV_HEADER_BYTES];
    int dummy = 0;
    ASSERT_EQ(Lib().header(&dummy, again), 316);
    EXPECT_EQ(std::memcmp(h, again, 316), 0);
    Lib().close(&state);
}

TEST_F(EncoderApi, HeaderRatesAndFrameDuration)
{
    struct Case {
        int fps, rate, requested;
        uint32_t usPerFrame, storedRate;
    };
    // Durations round down, 1000000 / 15 giving 66666, and the stored rate is the smaller of the
    // two: 8000 Hz input stays at 8000 although 22050 is requested. Frame rate 0 still gets a
    // header, even though the encoder then refuses to code pictures.
    const Case cases[] = {
        {12, 44100, 22050, 83333, 22050}, {25, 44100, 22050, 40000, 22050},
        {15, 8000, 22050, 66666, 8000},   {1, 22050, 22050, 1000000, 22050},
        {0, 22050, 22050, 0, 22050},      // no frame duration for rate 0
    };
    for (const Case &c : cases) {
        AmvEncParam p = Param(c.rate, 1, c.requested, 320, 240, c.fps);
        AmvEncState state{};
        ASSERT_EQ(Lib().init(&p, &state), 1);
        uint8_t h[AMV_HEADER_BYTES];
        Lib().header(nullptr, h);
        EXPECT_EQ(Le32(h + 32), c.usPerFrame) << c.fps;
        EXPECT_EQ(Le32(h + 72), uint32_t(c.fps));
        EXPECT_EQ(Le32(h + 288), c.storedRate);
        EXPECT_EQ(Le32(h + 292), 2 * c.storedRate);
        Lib().close(&state);
    }
}

// --- Rejected input -------------------------------------------------------

TEST_F(EncoderApi, UnusableInputWritesNothing)
{
    // resamplerNull separates two grounds for refusal. A bad rate or channel count leaves no
    // resampler, whereas a bad size, frame rate or picture count leaves a valid one and must be
    // turned down by the encoder itself.
    struct Case {
        const char *what;
        AmvEncParam param;
        int pictures;
        bool resamplerNull;
    };
    const Case cases[] = {
        {"no pictures", Param(22050, 1, 22050, 160, 120, 12), 0, false},
        {"negative picture count", Param(22050, 1, 22050, 160, 120, 12), -3, false},
        {"unsupported size", Param(22050, 1, 22050, 160, 128, 12), 2, false},
        {"width not paired with height", Param(22050, 1, 22050, 176, 120, 12), 2, false},
        {"frame rate 0", Param(22050, 1, 22050, 160, 120, 0), 2, false},
        {"frame rate -1", Param(22050, 1, 22050, 160, 120, -1), 2, false},
        {"frame rate 121", Param(22050, 1, 22050, 160, 120, 121), 2, false},
        {"stored rate 192001", Param(192001, 1, 192001, 160, 120, 12), 2, false},
        {"input rate 0", Param(0, 1, 22050, 160, 120, 12), 2, true},
        {"input rate -8000", Param(-8000, 1, 22050, 160, 120, 12), 2, true},
        {"requested rate 0", Param(22050, 1, 0, 160, 120, 12), 2, true},
        {"three channels", Param(22050, 3, 22050, 160, 120, 12), 2, true},
        {"no channels", Param(22050, 0, 22050, 160, 120, 12), 2, true},
    };
    const std::vector<uint8_t> pictures(160 * 128 * 3 * 2, 100);
    const std::vector<int16_t> sound(22050 * 3, 0);
    for (const Case &c : cases) {
        AmvEncParam param = c.param;
        AmvEncState state;
        // Fills the record with a non-zero pattern, so the zero predictor and step index checked
        // below must have been written by init, even for unusable parameters.
        std::memset(&state, 0xAB, sizeof state);
        ASSERT_EQ(Lib().init(&param, &state), 1) << c.what;
        EXPECT_EQ(state.resampler == nullptr, c.resamplerNull) << c.what;
        EXPECT_EQ(state.predictor, 0) << c.what;
        EXPECT_EQ(state.stepIndex, 0) << c.what;
        AmvEncInput input{};
        input.sound = sound.data();
        input.pictureCount = c.pictures;
        input.pictures = pictures.data();
        std::vector<uint8_t> out(4096, 0xEE);
        EXPECT_EQ(Lib().encode(&input, out.data(), &state), 0) << c.what;
        EXPECT_EQ(out, std::vector<uint8_t>(4096, 0xEE)) << c.what;
        // Close has to succeed with a null resampler too, as several of these cases leave one.
        EXPECT_EQ(Lib().close(&state), 1) << c.what;
    }
}

TEST_F(EncoderApi, NullResamplerAndNullAddressesWriteNothing)
{
    AmvEncParam param = Param(22050, 1, 22050, 96, 64, 12);
    AmvEncState state{};
    ASSERT_EQ(Lib().init(&param, &state), 1);
    const std::vector<uint8_t> pictures(96 * 64 * 3, 1);
    const std::vector<int16_t> sound(22050, 0);
    AmvEncInput input{0, sound.data(), 1, pictures.data()};
    const size_t capacity = AmvMaxEncoderOutput(96, 64, 1, 22050);
    std::vector<uint8_t> out(capacity, 0xEE);

    // Kept because the state must get its handle back: the calls below need it to test the other
    // null cases, and close needs it to free the converter.
    AudioResampler *saved = state.resampler;
    state.resampler = nullptr;
    EXPECT_EQ(Lib().encode(&input, out.data(), &state), 0);
    state.resampler = saved;
    AmvEncInput noSound = input;
    noSound.sound = nullptr;
    EXPECT_EQ(Lib().encode(&noSound, out.data(), &state), 0);
    AmvEncInput noPictures = input;
    noPictures.pictures = nullptr;
    EXPECT_EQ(Lib().encode(&noPictures, out.data(), &state), 0);
    EXPECT_EQ(Lib().encode(nullptr, out.data(), &state), 0);
    EXPECT_EQ(Lib().encode(&input, nullptr, &state), 0);
    EXPECT_EQ(Lib().encode(&input, out.data(), nullptr), 0);
    // Compared before the last encode, which is meant to succeed and overwrite the area.
    EXPECT_EQ(out, std::vector<uint8_t>(capacity, 0xEE));
    EXPECT_GT(Lib().encode(&input, out.data(), &state), 0);   // and it still works
    Lib().close(&state);
}

// --- Chunks ---------------------------------------------------------------

TEST_F(EncoderApi, MidGreyPictureAndSilence)
{
    AmvEncParam param = Param(8000, 1, 22050, 96, 64, 1);
    AmvEncState state{};
    Lib().init(&param, &state);
    const std::vector<uint8_t> picture(96 * 64 * 3, 128);
    const std::vector<int16_t> sound(8000, 0);
    AmvEncInput input{0, sound.data(), 1, picture.data()};
    std::vector<uint8_t> out(AmvMaxEncoderOutput(96, 64, 1, 8000));
    const int32_t n = Lib().encode(&input, out.data(), &state);
    // A 100-byte video payload and a sound payload of 8 + 4000 bytes, each behind an 8-byte chunk
    // header. The sound is 8000 samples at two per byte, because the requested 22050 Hz is cut to
    // the input's 8000.
    ASSERT_EQ(n, 8 + 100 + 8 + 8 + 4000);
    const std::vector<Chunk> chunks = SplitChunks(out.data(), size_t(n));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, "00dc");
    EXPECT_EQ(chunks[0].size, 100u);
    EXPECT_EQ(chunks[1].id, "01wb");
    EXPECT_EQ(Le32(&out[chunks[1].offset + 4]), 8000u);   // copy path: N equals the share
    for (size_t i = chunks[1].offset + 8; i < size_t(n); ++i)
        ASSERT_EQ(out[i], 0) << i;   // silence codes to zero nibbles
    // Code 0 lowers the step index by one, but it is held at 0, so silence leaves the carried
    // state where it began.
    EXPECT_EQ(state.predictor, 0);
    EXPECT_EQ(state.stepIndex, 0);
    Lib().close(&state);
}

TEST_F(EncoderApi, SoundSharesPerPicture)
{
    // 22050 Hz mono, 12 pictures: eleven shares of 1837 and one of 1843,
    // coded unconverted.
    AmvEncParam param = Param(22050, 1, 22050, 96, 64, 12);
    AmvEncState state{};
    Lib().init(&param, &state);
    const std::vector<uint8_t> pictures = MovingPictures(96, 64, 12, 0);
    std::vector<int16_t> sound(22050);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = int16_t(Triangle(long(i), 60, 20000));
    // The first field gets a non-zero value although the encoder does not read it, so the result
    // must not depend on it.
    AmvEncInput input{0xFFFFFFFFu, sound.data(), 12, pictures.data()};
    std::vector<uint8_t> out(AmvMaxEncoderOutput(96, 64, 12, 22050));
    const int32_t n = Lib().encode(&input, out.data(), &state);
    const std::vector<Chunk> chunks = SplitChunks(out.data(), size_t(n));
    ASSERT_EQ(chunks.size(), 24u);
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(chunks[2 * k].id, "00dc");
        EXPECT_EQ(chunks[2 * k + 1].id, "01wb");
        // 22050 / 12 rounds down to 1837. Eleven such shares use 20207 frames, and the last
        // picture takes the remaining 1843 so that no input is dropped.
        EXPECT_EQ(Le32(&out[chunks[2 * k + 1].offset + 4]), k < 11 ? 1837u : 1843u) << k;
    }
    Lib().close(&state);
}

// Encodes several seconds of 44100 Hz stereo at 160x120 (a half tile row)
// into one file image.
struct EncodedFile {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> stereo;   // all the input sound
    std::vector<uint8_t> pictures; // the first second's pictures
};

// Runs a complete encoding with one state for all seconds, so the sound state carries over between
// encode calls. The checks inside are non-fatal: a failure is recorded and the image built so far
// is still returned.
EncodedFile EncodeFile(const Library &lib, int seconds, int fps, uint8_t reserved)
{
    EncodedFile file;
    AmvEncParam param = Param(44100, 2, 22050, 160, 120, fps);
    param.movieLength = seconds;
    AmvEncState state{};
    lib.init(&param, &state);
    // Set after init, since init need not leave this byte at a useful value and the library copies
    // it into each sound payload as it stands.
    state.reserved = reserved;
    file.bytes.resize(AMV_HEADER_BYTES);
    lib.header(nullptr, file.bytes.data());
    const uint64_t capacity = AmvMaxEncoderOutput(160, 120, fps, 44100);
    // The 64 extra bytes keep out[n] inside the buffer even when n reaches the capacity.
    std::vector<uint8_t> out(capacity + 64, 0xEE);
    for (int s = 0; s < seconds; ++s) {
        const std::vector<uint8_t> pictures = MovingPictures(160, 120, fps, s * fps);
        const std::vector<int16_t> sound = StereoSound(44100, s);
        if (s == 0)
            file.pictures = pictures;
        file.stereo.insert(file.stereo.end(), sound.begin(), sound.end());
        AmvEncInput input{0, sound.data(), fps, pictures.data()};
        // Refilled for each second: remains of a longer previous second would otherwise lie behind
        // a shorter one and make the overrun check fail for no reason.
        std::fill(out.begin(), out.end(), 0xEE);
        const int32_t n = lib.encode(&input, out.data(), &state);
        EXPECT_GT(n, 0);
        EXPECT_LE(uint64_t(n), capacity);
        EXPECT_EQ(out[size_t(n)], 0xEE) << "wrote beyond the count it returned";
        file.bytes.insert(file.bytes.end(), out.begin(), out.begin() + n);
    }
    lib.close(&state);
    return file;
}

TEST_F(EncoderApi, WholeFileStructureAndCarriedSoundState)
{
    // A non-zero reserved byte shows that the value really is copied into each payload; zero could
    // not be told from a cleared byte.
    const EncodedFile file = EncodeFile(Lib(), 3, 12, 0xC3);
    const std::vector<Chunk> chunks =
        SplitChunks(file.bytes.data() + AMV_HEADER_BYTES, file.bytes.size() - AMV_HEADER_BYTES);
    ASSERT_EQ(chunks.size(), 3u * 12u * 2u);
    // One decoder runs through all 36 sound chunks, so the header check in DecodeSoundPayload
    // covers the joins between seconds as well as those between pictures.
    ImaDecoder decoder;
    std::vector<int> samples;
    bool oddOffset = false, oddCount = false;
    for (size_t k = 0; k < chunks.size(); k += 2) {
        const uint8_t *video = file.bytes.data() + AMV_HEADER_BYTES + chunks[k].offset;
        EXPECT_EQ(chunks[k].id, "00dc");
        EXPECT_EQ(video[0], 0xFF);
        EXPECT_EQ(video[1], 0xD8);
        EXPECT_EQ(video[chunks[k].size - 2], 0xFF);
        EXPECT_EQ(video[chunks[k].size - 1], 0xD9);
        EXPECT_EQ(chunks[k + 1].id, "01wb");
        // Goes back 8 bytes from the payload to the chunk's own start. An odd one must occur, or
        // the test would not show that the chunks are written without alignment padding.
        oddOffset |= (AMV_HEADER_BYTES + chunks[k + 1].offset - 8) % 2 == 1;
        const uint8_t *sound = file.bytes.data() + AMV_HEADER_BYTES + chunks[k + 1].offset;
        oddCount |= Le32(sound + 4) % 2 == 1;
        DecodeSoundPayload(sound, chunks[k + 1].size, decoder, 0xC3, samples);
    }
    EXPECT_TRUE(oddOffset) << "expected some chunk to start at an odd offset";
    EXPECT_TRUE(oddCount) << "expected some audio chunk with an odd sample count";
    // Three seconds of 44100 frames halve to 66150 samples; any frame lost or repeated at a chunk
    // or second boundary would change the total.
    EXPECT_EQ(samples.size(), 3u * 22050u);
}

TEST_F(EncoderApi, DecodedSoundFollowsTheConvertedSignal)
{
    // 44100 Hz stereo to 22050 Hz: every converted sample is the floored
    // mean of two consecutive down-mixed frames. The ADPCM round trip of
    // this bright material (triangles up to 1.2 kHz with harmonics, noise)
    // must stay above 25 dB SNR against it.
    const EncodedFile file = EncodeFile(Lib(), 3, 12, 0);
    const std::vector<Chunk> chunks =
        SplitChunks(file.bytes.data() + AMV_HEADER_BYTES, file.bytes.size() - AMV_HEADER_BYTES);
    ImaDecoder decoder;
    std::vector<int> decoded;
    for (size_t k = 1; k < chunks.size(); k += 2)
        DecodeSoundPayload(file.bytes.data() + AMV_HEADER_BYTES + chunks[k].offset, chunks[k].size, decoder,
                           0, decoded);
    // Four stored values make one output sample: two channels times two frames.
    ASSERT_EQ(decoded.size(), file.stereo.size() / 4);
    double signal = 0, noise = 0;
    for (size_t k = 0; k < decoded.size(); ++k) {
        // The shift rounds towards minus infinity, where a division by 2 would round towards zero:
        // a sum of -3 gives -2, not -1.
        const int m1 = (file.stereo[4 * k] + file.stereo[4 * k + 1]) >> 1;
        const int m2 = (file.stereo[4 * k + 2] + file.stereo[4 * k + 3]) >> 1;
        // The rounding is done in two stages and cannot be merged. Frames summing to 3 and 1 mix
        // down to 1 and 0, whose mean floors to 0, whereas 4 / 4 in one step would give 1.
        const int expected = (m1 + m2) >> 1;
        signal += double(expected) * expected;
        noise += double(decoded[k] - expected) * (decoded[k] - expected);
    }
    // A ratio of energies, so 25 dB means the signal's sum of squares is about 316 times that of
    // the error.
    const double snr = 10.0 * std::log10(signal / noise);
    EXPECT_GT(snr, 25.0);
    RecordProperty("snr_db", std::to_string(snr));
    std::printf("ADPCM round trip SNR: %.1f dB\n", snr);
}

TEST_F(EncoderApi, GoldenFileHash)
{
    // Five seconds, 160x120 (half tile row), 12 pictures per second,
    // 44100 Hz stereo to 22050 Hz. Any change of a single output byte
    // changes this value.
    const EncodedFile file = EncodeFile(Lib(), 5, 12, 0);
    const uint64_t hash = Fnv1a64(file.bytes.data(), file.bytes.size());
    std::printf("golden file: %zu bytes, FNV-1a 64 %016llx\n", file.bytes.size(),
                static_cast<unsigned long long>(hash));
    // The value also depends on the generators and on EncodeFile's parameters, so a change to
    // those moves it without any change in the encoder. The thread test below repeats the number;
    // keep the two equal.
    EXPECT_EQ(hash, 0xfe8a9579c9d1b909ull);
}

// --- Threads ----------------------------------------------------------------

// Sets VIDPACK_THREADS for the calls that follow (null: unset) and restores
// what was there at the end of the scope.
class ThreadsSetting {
public:
    // Copies the old value into a string before changing anything, because the address getenv
    // returned may no longer be valid once the variable is set.
    explicit ThreadsSetting(const char *value)
    {
        const char *before = std::getenv("VIDPACK_THREADS");
        had_ = before != nullptr;
        if (had_)
            before_ = before;
        Set(value);
    }
    // A variable that was unset is removed again rather than set to an empty string.
    ~ThreadsSetting() { Set(had_ ? before_.c_str() : nullptr); }

private:
    static void Set(const char *value)
    {
#ifdef _WIN32
        // The library reads the process environment, as the system keeps it.
        SetEnvironmentVariableA("VIDPACK_THREADS", value);
        // Updates the C run time's own copy as well, which the getenv in the constructor reads; an
        // empty value removes the variable there.
        _putenv_s("VIDPACK_THREADS", value ? value : "");
#else
        if (value)
            setenv("VIDPACK_THREADS", value, 1);
        else
            unsetenv("VIDPACK_THREADS");
#endif
    }
    bool had_ = false;
    std::string before_;
};

// Threads of this process now.
int ProcessThreads()
{
#ifdef _WIN32
    // The snapshot lists the threads of all processes on the system, hence the comparison of owner
    // process ids in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    // Must be set before the first query, as Thread32First fails on a record without its size.
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
#else
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        // The directory has one entry per thread, named by its number; the test on the first
        // character leaves out "." and "..". If it cannot be opened the count stays 0, which the
        // calling test rejects.
        while (const dirent *entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
#endif
}

TEST_F(EncoderApi, EveryThreadCountWritesTheBytesOfOneThread)
{
    // The golden file on one thread, on two, on more threads than
    // processors and pictures of a second, and with an unusable setting
    // (one thread per processor).
    for (const char *threads : {"1", "2", "3", "64", "many", static_cast<const char *>(nullptr)}) {
        // Lives for one pass of the loop, so the previous value is back before the next one is
        // applied. "64" is first cut to kMaxPictureThreads and then to the 12 pictures of a
        // second.
        const ThreadsSetting setting(threads);
        const EncodedFile file = EncodeFile(Lib(), 5, 12, 0);
        EXPECT_EQ(Fnv1a64(file.bytes.data(), file.bytes.size()), 0xfe8a9579c9d1b909ull)
            << "VIDPACK_THREADS=" << (threads ? threads : "(unset)");
    }

    // Large grainy pictures (chunks of very different sizes, so threads
    // finish out of turn) at 25 and at 2 pictures a second, and a single
    // picture, over seconds in a row, against one thread.
    struct Case {
        int width, height, pictures, seconds;
    };
    // The single picture goes down the one-thread path even when four are asked for, and 120
    // pictures a second is the highest frame rate the library accepts.
    for (const Case &c : {Case{1280, 960, 25, 1}, Case{640, 480, 2, 2}, Case{800, 600, 1, 2}, Case{320, 240, 120, 2}}) {
        const int rate = 22050;
        std::vector<uint8_t> expected, actual;
        for (const char *threads : {"1", "4"}) {
            const ThreadsSetting setting(threads);
            AmvEncParam param = Param(rate, 2, rate, c.width, c.height, c.pictures);
            AmvEncState state{};
            Lib().init(&param, &state);
            // The "1" pass comes first and fills expected; the "4" pass fills actual.
            std::vector<uint8_t> &file = threads[0] == '1' ? expected : actual;
            // Room for the pictures uncoded: far more than they code to (the
            // worst-case bound would be hundreds of megabytes here).
            std::vector<uint8_t> out(size_t(c.width) * c.height * 3 * c.pictures + size_t(rate) * 2);
            for (int second = 0; second < c.seconds; ++second) {
                std::vector<uint8_t> pictures = MovingPictures(c.width, c.height, c.pictures, second * c.pictures);
                Lcg grain{uint32_t(second)};
                // The index divided by the bytes in 16 rows gives the band number, so rows 16 to
                // 31, 64 to 79 and so on get an added 0 to 31, wrapping at 256.
                for (size_t i = 0; i < pictures.size(); ++i)
                    if (i / (size_t(c.width) * 3 * 16) % 3 == 1)   // every third band of tiles grainy
                        pictures[i] = uint8_t(pictures[i] + (grain.Next() >> 27));
                const std::vector<int16_t> sound = StereoSound(rate, second);
                AmvEncInput input{0, sound.data(), c.pictures, pictures.data()};
                const int32_t n = Lib().encode(&input, out.data(), &state);
                ASSERT_GT(n, 0);
                file.insert(file.end(), out.begin(), out.begin() + n);
            }
            Lib().close(&state);
        }
        // The lengths are compared first, so that a difference in size is reported as two numbers.
        ASSERT_EQ(actual.size(), expected.size()) << c.width << "x" << c.height << " P " << c.pictures;
        EXPECT_TRUE(actual == expected) << c.width << "x" << c.height << " P " << c.pictures;
    }
}

TEST_F(EncoderApi, NoThreadOutlivesTheCall)
{
    // A fixed number makes the encoder ask for three extra threads even on a machine with one
    // processor, where the default would start none and the test would prove nothing.
    const ThreadsSetting setting("4");
    // The count before the call is the reference rather than 1, as the process may already have
    // other threads.
    const int before = ProcessThreads();
    ASSERT_GT(before, 0);
    AmvEncParam param = Param(8000, 1, 8000, 640, 480, 10);
    AmvEncState state{};
    Lib().init(&param, &state);
    const std::vector<uint8_t> pictures = MovingPictures(640, 480, 10, 0);
    const std::vector<int16_t> sound(8000);
    std::vector<uint8_t> out(AmvMaxEncoderOutput(640, 480, 10, 8000));
    AmvEncInput input{0, sound.data(), 10, pictures.data()};
    ASSERT_GT(Lib().encode(&input, out.data(), &state), 0);
    // Joined threads are gone when the call returns; the system may take a
    // moment to forget one, so the count is watched with a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ProcessThreads() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(ProcessThreads(), before) << "after AmvEncoder";
    Lib().close(&state);
    EXPECT_EQ(ProcessThreads(), before) << "after AmvEncoderClose";
}

TEST_F(EncoderApi, OutputStaysWithinTheDocumentedBoundAtEverySize)
{
    // Pure noise is the densest picture content; input buffers have their
    // exact sizes, so reading too far is caught by the address sanitizer.
    const int sizes[10][2] = {{96, 64},   {128, 96},  {160, 120}, {176, 144}, {320, 240},
                              {352, 288}, {640, 480}, {800, 600}, {1024, 768}, {1280, 960}};
    // Includes heights such as 120 and 600 that are not multiples of 16, where the bound has to
    // round up to whole tiles.
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1], pictures = 2, rate = 11025;
        AmvEncParam param = Param(rate, 2, rate, w, h, pictures);
        AmvEncState state{};
        Lib().init(&param, &state);
        std::vector<uint8_t> pixels(size_t(w) * h * 3 * pictures);
        Lcg noise{uint32_t(w)};
        for (uint8_t &p : pixels)
            p = uint8_t(noise.Next() >> 24);
        std::vector<int16_t> sound(size_t(rate) * 2);
        for (int16_t &s : sound)
            s = int16_t(noise.Next() >> 16);
        const uint64_t bound = AmvMaxEncoderOutput(w, h, pictures, rate);
        // The spare bytes let the check on out[n] stay inside the buffer even if the output fills
        // the bound exactly.
        std::vector<uint8_t> out(bound + 16, 0xEE);
        AmvEncInput input{0, sound.data(), pictures, pixels.data()};
        const int32_t n = Lib().encode(&input, out.data(), &state);
        ASSERT_GT(n, 0) << w << "x" << h;
        EXPECT_LE(uint64_t(n), bound) << w << "x" << h;
        EXPECT_EQ(out[size_t(n)], 0xEE) << w << "x" << h;
        const std::vector<Chunk> chunks = SplitChunks(out.data(), size_t(n));
        ASSERT_EQ(chunks.size(), 4u);
        // Checks the first video payload against its own limit, since a total within the bound
        // could hide one oversized chunk behind smaller ones.
        EXPECT_LE(chunks[0].size, AMV_MAX_VIDEO_PAYLOAD(w, h));
        Lib().close(&state);
    }
}

}  // namespace
