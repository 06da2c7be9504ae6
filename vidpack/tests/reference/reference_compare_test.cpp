// The library against the reference encoder, byte for byte: the header and
// every "00dc" / "01wb" chunk of several seconds in a row, for each supported
// picture size and a range of picture contents, sound rates, channel counts
// and picture counts. The library is linked as callers link it (the shared
// library and its public header only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference_encoder.h"
#include "vidpack.h"

namespace {

using namespace amvref;

constexpr double kPi = 3.14159265358979323846;

enum class Pattern { Random, Smooth, Black, White, Saturated, Noise, Checker, Sparse, MidGrey, Cycle };
enum class Signal { Silence, Sine, Noise, Square, Nyquist };

const char *PatternName(Pattern p)
{
    switch (p) {
    case Pattern::Random: return "random";
    case Pattern::Smooth: return "smooth";
    case Pattern::Black: return "black";
    case Pattern::White: return "white";
    case Pattern::Saturated: return "saturated";
    case Pattern::Noise: return "noise";
    case Pattern::Checker: return "checker";
    case Pattern::Sparse: return "sparse";
    case Pattern::MidGrey: return "midgrey";
    case Pattern::Cycle: return "cycle";
    }
    return "?";
}

const char *SignalName(Signal s)
{
    switch (s) {
    case Signal::Silence: return "silence";
    case Signal::Sine: return "sine";
    case Signal::Noise: return "noise";
    case Signal::Square: return "square";
    case Signal::Nyquist: return "nyquist";
    }
    return "?";
}

// One encoder run. ParamFor turns it into encoder parameters, MakeSound and FillPicture produce
// its input, and Name makes its test name. The tables below fill the members by position, so
// reordering them could silently change what a case means.
struct Case {
    int width;
    int height;
    Pattern pattern;
    int rate;
    int channels;
    int requested;
    int pictures;  // P, also the frame rate in the header
    int seconds;
    Signal signal;

    // GoogleTest accepts letters, digits and underscores in a parameter name and requires names to
    // be unique within an instantiation. All nine fields go in to keep different cases apart. The
    // first sound case becomes 96x64_cycle_44100st_to22050_P12_3s_sine.
    std::string Name() const
    {
        std::ostringstream s;
        s << width << "x" << height << "_" << PatternName(pattern) << "_" << rate << (channels == 2 ? "st" : "mono")
          << "_to" << requested << "_P" << pictures << "_" << seconds << "s_" << SignalName(signal);
        return s.str();
    }
};

std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.Name();
}

// ------------------------------------------------------------- test inputs

void FillPicture(std::vector<uint8_t> &out, size_t at, int width, int height, Pattern pattern, uint32_t seed)
{
    std::mt19937 random(seed);
    // The replacement happens before the pixel loop, so the whole picture has one pattern: seed 0
    // gives Random, and seed 9 gives 9 % 8 = 1, Smooth.
    if (pattern == Pattern::Cycle) {
        const Pattern cycle[] = {Pattern::Random, Pattern::Smooth, Pattern::Saturated, Pattern::Noise,
                                 Pattern::Checker, Pattern::Sparse, Pattern::Black, Pattern::White};
        pattern = cycle[seed % 8];
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The offset at is where the picture starts in a buffer of several; picture 2 of 96 by
            // 64 pixels starts at 2 * 18432 = 36864. y is widened first so that the product is
            // computed in size_t.
            uint8_t *px = &out[at + (size_t(y) * width + x) * 3];
            switch (pattern) {
            case Pattern::Random:
                px[0] = uint8_t(random());
                px[1] = uint8_t(random());
                px[2] = uint8_t(random());
                break;
            case Pattern::Smooth:
                // Both ramps reach exactly 255 at the last column and row; the divisors need a
                // width and height of at least 2.
                px[0] = uint8_t(x * 255 / (width - 1));
                px[1] = uint8_t(y * 255 / (height - 1));
                // The wave stays between 28 and 228, so the conversion to a byte is defined, and
                // the seed shifts its phase so that successive pictures differ.
                px[2] = uint8_t(128 + 100 * std::sin((x + y + int(seed)) * 0.03));
                break;
            case Pattern::Black:
                px[0] = px[1] = px[2] = 0;
                break;
            case Pattern::White:
                px[0] = px[1] = px[2] = 255;
                break;
            case Pattern::Saturated: {
                // Pure colour bars whose edges fall inside tiles, split halfway down.
                static const uint8_t bars[8][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                                   {255, 0, 255}, {0, 255, 255}, {0, 0, 0}, {255, 255, 255}};
                // The upper half shows bars 0 to 6 and the lower half shifts them by 3, modulo 8.
                // At width 96 the first edge is at x = 14 (14 * 7 / 96 = 1), inside the first 16
                // pixels.
                const int bar = (x * 7 / width + (y >= height / 2 ? 3 : 0)) % 8;
                std::memcpy(px, bars[bar], 3);
                break;
            }
            case Pattern::Noise: {
                const int base[3] = {x * 200 / width + 20, 90, y * 200 / height + 20};
                for (int k = 0; k < 3; ++k) {
                    const int v = base[k] + int(random() % 41) - 20;
                    px[k] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                }
                break;
            }
            case Pattern::Checker: {
                // The lowest bit of x ^ y is the parity of x + y, which alternates pixel by pixel.
                // About one pixel in 16 is flipped, which breaks the regular pattern. The middle
                // byte is the inverse of the outer two, so a pixel is 255, 0, 255 or 0, 255, 0.
                const bool on = ((x ^ y) & 1) != 0;
                const bool flip = random() % 16 == 0;
                const uint8_t v = (on != flip) ? 255 : 0;
                px[0] = v;
                px[1] = uint8_t(255 - v);
                px[2] = v;
                break;
            }
            case Pattern::Sparse: {
                // About one pixel in 97 is black or white on mid-grey, so a block of 8 by 8 holds
                // 64 / 97, roughly 0.7 dots, on average.
                const bool dot = random() % 97 == 0;
                px[0] = px[1] = px[2] = dot ? uint8_t(random() % 2 ? 255 : 0) : 128;
                break;
            }
            case Pattern::MidGrey:
            case Pattern::Cycle:
                px[0] = px[1] = px[2] = 128;
                break;
            }
        }
    }
}

std::vector<int16_t> MakeSound(const Case &c)
{
    // A frame is one sample per channel. Samples are interleaved, so channel ch of frame f lies at
    // f * channels + ch, and RunCase slices the array by second.
    const size_t frames = size_t(c.rate) * size_t(c.seconds);
    std::vector<int16_t> sound(frames * size_t(c.channels));
    std::mt19937 random(uint32_t(c.rate + c.channels));
    for (size_t f = 0; f < frames; ++f) {
        for (int ch = 0; ch < c.channels; ++ch) {
            int v = 0;
            switch (c.signal) {
            case Signal::Silence:
                v = 0;
                break;
            case Signal::Sine:
                // The peaks add up to at most 20000, within 16 bits. The channels differ in their
                // first tone, 440 and 550 Hz, so swapped channels change the result; the 3001 Hz
                // tone is common to both.
                v = int(std::lround(14000 * std::sin(2 * kPi * (440.0 + 110 * ch) * double(f) / c.rate) +
                                    6000 * std::sin(2 * kPi * 3001.0 * double(f) / c.rate)));
                break;
            case Signal::Noise:
                v = int(random() % 65536) - 32768;
                break;
            case Signal::Square:
                v = ((f / size_t(17 + 6 * ch)) % 2) ? -32768 : 32767;
                break;
            case Signal::Nyquist:
                // Full scale, sign flipping every sample: the interpolator's
                // first output of a share can then leave the 16-bit range.
                v = (f % 2) ? -32768 : 32767;
                break;
            }
            sound[f * size_t(c.channels) + size_t(ch)] = int16_t(v);
        }
    }
    return sound;
}

// ------------------------------------------------------------------- checks

constexpr uint8_t kReserved = 0xA7;
constexpr uint8_t kCanary = 0xCD;
constexpr size_t kCanaryBytes = 64;

AmvEncParam ParamFor(const Case &c)
{
    AmvEncParam p{};
    p.inputSampleRate = c.rate;
    p.inputChannels = c.channels;
    p.bitsPerSample = 16;
    p.outputSampleRate = c.requested;
    p.width = c.width;
    p.height = c.height;
    p.framesPerSecond = c.pictures;
    // The four bytes differ, 00 01 02 06 for three seconds, so a header field written in the wrong
    // byte order shows up.
    p.movieLength = 0x00010203 + c.seconds;
    return p;
}

// Each byte is widened before its shift, since p[3] << 24 as a signed int would overflow from 0x80
// up. The hex bytes 10 01 00 00 give 272.
uint32_t ReadLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Walks the library's chunks alongside the reference's and names the first
// chunk whose payload differs, with the first differing payload byte (and the
// tile or field it belongs to). Empty when every chunk matches.
std::string FirstChunkDifference(const std::vector<uint8_t> &expected, const uint8_t *actual, size_t actualSize,
                                 const std::vector<ChunkSpan> &spans)
{
    // Position in the library's output, advanced by its own size fields, while the reference is
    // addressed through the spans. The two stay aligned because the walk returns at the first size
    // that differs.
    size_t at = 0;
    for (const ChunkSpan &span : spans) {
        std::ostringstream s;
        s << (span.video ? "video" : "audio") << " chunk of picture " << span.picture;
        // Eight bytes of identifier and size have to exist before they are read; this also keeps
        // actualSize - at - 8 below from wrapping.
        if (at + 8 > actualSize)
            return s.str() + ": missing from the library's output";
        const uint8_t *chunk = actual + at;
        if (std::memcmp(chunk, &expected[span.headerOffset], 4) != 0)
            return s.str() + ": chunk identifier differs";
        const size_t size = ReadLe32(chunk + 4);
        const uint8_t *reference = &expected[span.headerOffset + 8];
        // Limited by the library's stated size, the reference payload and the bytes really left,
        // so a wrong size field cannot lead to reads past either buffer.
        const size_t common = std::min(size, std::min(span.payloadSize, actualSize - at - 8));
        for (size_t i = 0; i < common; ++i) {
            if (chunk[8 + i] != reference[i]) {
                s << ": payload sizes reference " << span.payloadSize << " / library " << size << "; first payload "
                  << "difference at payload byte " << i << " (reference 0x" << std::hex << int(reference[i])
                  << ", library 0x" << int(chunk[8 + i]) << std::dec << "), "
                  << DescribeOffset({span}, span.headerOffset + 8 + i);
                return s.str();
            }
        }
        if (size != span.payloadSize) {
            s << ": payload sizes reference " << span.payloadSize << " / library " << size
              << ", equal over the common part";
            return s.str();
        }
        at += 8 + size;
    }
    return std::string();
}

// Empty when equal; otherwise the first differing byte and where it lies.
std::string FirstDifference(const std::vector<uint8_t> &expected, const uint8_t *actual, size_t actualSize,
                            const std::vector<ChunkSpan> &spans)
{
    const size_t common = std::min(expected.size(), actualSize);
    for (size_t i = 0; i < common; ++i) {
        if (expected[i] != actual[i]) {
            std::ostringstream s;
            s << "first difference at byte " << i << " (reference 0x" << std::hex << int(expected[i])
              << ", library 0x" << int(actual[i]) << std::dec << "): " << DescribeOffset(spans, i);
            // One chunk of another length shifts all bytes after it, so the walk by chunk is
            // added. For the header, spans is empty, so the walk returns an empty string and
            // nothing is appended.
            const std::string chunk = FirstChunkDifference(expected, actual, actualSize, spans);
            if (!chunk.empty())
                s << "\n  chunk by chunk: " << chunk;
            return s.str();
        }
    }
    if (expected.size() != actualSize) {
        std::ostringstream s;
        s << "sizes differ: reference " << expected.size() << ", library " << actualSize
          << " (equal over the common part)";
        return s.str();
    }
    return std::string();
}

// Takes both encoders side by side through Init, the header and each second in turn. An ASSERT
// leaves this function on failure, which requires it to return void.
void RunCase(const Case &c)
{
    const AmvEncParam param = ParamFor(c);
    AmvEncState state{};
    // A marker the library has to leave alone; it is checked after Init and after each second.
    state.reserved = kReserved;
    ASSERT_EQ(AmvEncoderInit(&param, &state), 1);
    ASSERT_NE(state.resampler, nullptr);
    EXPECT_EQ(state.predictor, 0);
    EXPECT_EQ(state.stepIndex, 0);
    EXPECT_EQ(state.reserved, kReserved);
    ReferenceEncoder reference;
    reference.Init(param, kReserved);

    std::vector<uint8_t> header(AMV_HEADER_BYTES + kCanaryBytes, kCanary);
    // The call gets neither parameters nor state, so the header can only come from what
    // AmvEncoderInit left inside the library; Init has to come first.
    ASSERT_EQ(AmvHeaderEncoder(nullptr, header.data()), AMV_HEADER_BYTES);
    const std::vector<uint8_t> expectedHeader = reference.Header();
    EXPECT_EQ(FirstDifference(expectedHeader, header.data(), AMV_HEADER_BYTES, {}), "") << "header";
    for (size_t i = AMV_HEADER_BYTES; i < header.size(); ++i)
        ASSERT_EQ(header[i], kCanary) << "header writes past 316 bytes";

    const std::vector<int16_t> sound = MakeSound(c);
    const size_t pictureBytes = size_t(c.width) * size_t(c.height) * 3;
    std::vector<uint8_t> pictures(pictureBytes * size_t(c.pictures));
    const size_t bound = size_t(AmvMaxEncoderOutput(c.width, c.height, c.pictures, c.rate));
    std::vector<uint8_t> out(bound + kCanaryBytes);
    // The resampler made by Init has to serve all seconds; its pointer is compared after each one.
    AudioResampler *const handle = state.resampler;

    for (int second = 0; second < c.seconds; ++second) {
        // The seed is the picture's number over the whole run: with 12 pictures a second, picture
        // 3 of second 1 gets 15, which Cycle turns into White. Later seconds thus go on through
        // the cycle instead of starting it again.
        for (int k = 0; k < c.pictures; ++k)
            FillPicture(pictures, pictureBytes * size_t(k), c.width, c.height, c.pattern,
                        uint32_t(second * c.pictures + k));
        const int16_t *soundOfSecond = &sound[size_t(second) * size_t(c.rate) * size_t(c.channels)];

        AmvEncInput input{};
        input.sound = soundOfSecond;
        input.pictureCount = c.pictures;
        input.pictures = pictures.data();
        // Refilled for each second, since the previous output would otherwise lie behind a shorter
        // result and look like a write past its end.
        std::fill(out.begin(), out.end(), kCanary);
        // The same state goes into each call, and the reference object likewise lives on between
        // seconds, so whatever one second leaves behind is tested by the next.
        const int32_t written = AmvEncoder(&input, out.data(), &state);

        std::vector<ChunkSpan> spans;
        const std::vector<uint8_t> expected =
            reference.EncodeSecond(soundOfSecond, c.pictures, pictures.data(), &spans);

        // A negative result has to be caught before the casts, which would turn -1 into a huge
        // size.
        ASSERT_GE(written, 0);
        ASSERT_LE(size_t(written), bound);
        const std::string difference = FirstDifference(expected, out.data(), size_t(written), spans);
        // Later seconds build on the state left by this one, so the run stops at the first
        // difference.
        ASSERT_EQ(difference, "") << "second " << second;
        for (size_t i = size_t(written); i < out.size(); ++i)
            ASSERT_EQ(out[i], kCanary) << "library wrote past its result, offset " << i;
        // Compared directly because after the last second no further output would reveal a wrong
        // carried value.
        EXPECT_EQ(state.predictor, reference.predictor) << "second " << second;
        EXPECT_EQ(state.stepIndex, reference.stepIndex) << "second " << second;
        EXPECT_EQ(state.reserved, kReserved);
        EXPECT_EQ(state.resampler, handle);
    }
    EXPECT_EQ(AmvEncoderClose(&state), 1);
}

// ------------------------------------------------------------------- tables

std::vector<Case> PictureCases()
{
    std::vector<Case> cases;
    const Pattern patterns[] = {Pattern::Random, Pattern::Smooth,   Pattern::Black,
                                Pattern::White,  Pattern::Saturated, Pattern::Noise};
    for (const PictureGeometry &g : SupportedGeometries())
        for (Pattern p : patterns)
            cases.push_back({g.width, g.height, p, 22050, 1, 22050, 1, 1, Signal::Sine});
    // Extremes of the entropy coder: long zero runs, largest AC categories,
    // the known mid-grey payload; two pictures per call for the DC reset.
    for (int height : {64, 120, 600}) {
        PictureGeometry g;
        LookUpGeometry(height, &g);
        cases.push_back({g.width, g.height, Pattern::Checker, 22050, 1, 22050, 2, 1, Signal::Sine});
        cases.push_back({g.width, g.height, Pattern::Sparse, 22050, 1, 22050, 2, 1, Signal::Sine});
    }
    cases.push_back({96, 64, Pattern::MidGrey, 22050, 1, 22050, 1, 1, Signal::Silence});
    // Seeds run from 0 to 15 over the two seconds, so each of the eight cycle patterns is coded
    // twice.
    cases.push_back({160, 120, Pattern::Cycle, 22050, 2, 22050, 8, 2, Signal::Noise});
    return cases;
}

// The picture counts divide the input rates evenly in some cases and not in others: 44100 frames
// over 12 pictures are 3675 each, while 8000 over 12 are 666 and two thirds, so equal whole shares
// are impossible there.
std::vector<Case> SoundCases()
{
    const Pattern p = Pattern::Cycle;
    return {
        {96, 64, p, 44100, 2, 22050, 12, 3, Signal::Sine},
        {96, 64, p, 44100, 2, 22050, 25, 2, Signal::Noise},
        {96, 64, p, 44100, 2, 22050, 30, 2, Signal::Square},
        {96, 64, p, 44100, 2, 22050, 1, 2, Signal::Sine},
        {96, 64, p, 44100, 2, 22050, 25, 2, Signal::Silence},
        {96, 64, p, 44100, 1, 22050, 25, 2, Signal::Noise},
        {96, 64, p, 48000, 2, 22050, 25, 3, Signal::Sine},
        {96, 64, p, 48000, 2, 22050, 30, 2, Signal::Noise},
        {96, 64, p, 48000, 2, 22050, 1, 2, Signal::Square},
        {96, 64, p, 32000, 2, 22050, 30, 3, Signal::Sine},
        {96, 64, p, 32000, 2, 22050, 12, 2, Signal::Square},
        {96, 64, p, 32000, 1, 22050, 25, 2, Signal::Noise},
        {96, 64, p, 8000, 1, 22050, 12, 2, Signal::Sine},
        {96, 64, p, 8000, 1, 22050, 1, 2, Signal::Noise},
        {96, 64, p, 22050, 2, 22050, 25, 2, Signal::Sine},
        {96, 64, p, 22050, 1, 22050, 30, 2, Signal::Noise},
        {96, 64, p, 11025, 1, 22050, 12, 3, Signal::Sine},
        {96, 64, p, 11025, 2, 11025, 25, 2, Signal::Square},
        {96, 64, p, 48000, 1, 16000, 30, 2, Signal::Sine},
        {96, 64, p, 96000, 2, 22050, 25, 2, Signal::Noise},
        {96, 64, p, 24000, 2, 22050, 12, 2, Signal::Square},
        {96, 64, p, 44100, 2, 44100, 30, 2, Signal::Sine},
        {96, 64, p, 16000, 1, 11025, 25, 2, Signal::Square},
        {96, 64, p, 44100, 2, 32000, 12, 2, Signal::Sine},
        {96, 64, p, 22050, 1, 8000, 25, 2, Signal::Noise},
        {96, 64, p, 32000, 1, 22050, 25, 2, Signal::Nyquist},
        {96, 64, p, 44100, 2, 32000, 30, 2, Signal::Nyquist},
        {96, 64, p, 44100, 2, 22050, 12, 2, Signal::Nyquist},
        {176, 144, Pattern::Random, 44100, 2, 22050, 25, 2, Signal::Sine},
        {320, 240, Pattern::Noise, 48000, 2, 22050, 30, 1, Signal::Noise},
    };
}

std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.Name();
}

class LibraryMatchesReference : public ::testing::TestWithParam<Case> {
};

TEST_P(LibraryMatchesReference, ByteForByte)
{
    RunCase(GetParam());
}

// The prefix separates the two tables, so names have to be unique within one table and either
// group can be filtered by name.
INSTANTIATE_TEST_SUITE_P(Pictures, LibraryMatchesReference, ::testing::ValuesIn(PictureCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Sound, LibraryMatchesReference, ::testing::ValuesIn(SoundCases()), CaseName);

// ------------------------------------------------------------ call contract

TEST(LibraryMatchesReferenceCalls, HeaderParametersAndEmptySecond)
{
    struct HeaderCase {
        int rate, channels, requested, width, height, fps, bits, length;
    };
    // Unusual values check that both sides treat them alike: 0x7FFF0010 and 0x10010 both have 16
    // in their low 16 bits, and a length of -1 has all bits set.
    const HeaderCase headers[] = {
        {44100, 2, 22050, 320, 240, 12, 16, 0x0000011E},   {8000, 1, 22050, 96, 64, 25, 16, 0},
        {48000, 2, 44100, 1280, 960, 30, 0x7FFF0010, -1},  {22050, 1, 22050, 800, 600, 1, 8, 0x00FF3B3B},
        {11025, 2, 8000, 160, 120, 15, 0x10010, 0x12345678},
    };
    for (const HeaderCase &h : headers) {
        AmvEncParam p{};
        p.inputSampleRate = h.rate;
        p.inputChannels = h.channels;
        p.bitsPerSample = h.bits;
        p.outputSampleRate = h.requested;
        p.width = h.width;
        p.height = h.height;
        p.framesPerSecond = h.fps;
        p.movieLength = h.length;
        AmvEncState state{};
        ASSERT_EQ(AmvEncoderInit(&p, &state), 1);
        ReferenceEncoder reference;
        reference.Init(p, 0);
        std::vector<uint8_t> first(AMV_HEADER_BYTES), second(AMV_HEADER_BYTES);
        ASSERT_EQ(AmvHeaderEncoder(nullptr, first.data()), AMV_HEADER_BYTES);
        // Asking twice shows that writing the header changes nothing the next header depends on.
        ASSERT_EQ(AmvHeaderEncoder(nullptr, second.data()), AMV_HEADER_BYTES);
        EXPECT_EQ(first, second);
        EXPECT_EQ(FirstDifference(reference.Header(), first.data(), first.size(), {}), "")
            << h.rate << " Hz, " << h.fps << " fps";
        AmvEncoderClose(&state);
    }

    // P = 0 writes nothing and consumes no sound: the next second still
    // matches a reference that never saw the empty call.
    const Case c{96, 64, Pattern::Random, 44100, 2, 22050, 12, 1, Signal::Sine};
    const AmvEncParam param = ParamFor(c);
    AmvEncState state{};
    ASSERT_EQ(AmvEncoderInit(&param, &state), 1);
    ReferenceEncoder reference;
    reference.Init(param, state.reserved);
    const std::vector<int16_t> sound = MakeSound(c);
    std::vector<uint8_t> pictures(size_t(96) * 64 * 3 * 12);
    for (int k = 0; k < 12; ++k)
        FillPicture(pictures, size_t(96) * 64 * 3 * size_t(k), 96, 64, Pattern::Random, uint32_t(k));
    std::vector<uint8_t> out(size_t(AmvMaxEncoderOutput(96, 64, 12, 44100)), kCanary);
    AmvEncInput input{};
    input.sound = sound.data();
    input.pictureCount = 0;
    input.pictures = pictures.data();
    EXPECT_EQ(AmvEncoder(&input, out.data(), &state), 0);
    EXPECT_EQ(out[0], kCanary);
    input.pictureCount = 12;
    // The same sound is passed again from its start, matching the reference's first and single
    // call.
    const int32_t written = AmvEncoder(&input, out.data(), &state);
    std::vector<ChunkSpan> spans;
    const std::vector<uint8_t> expected = reference.EncodeSecond(sound.data(), 12, pictures.data(), &spans);
    EXPECT_EQ(FirstDifference(expected, out.data(), size_t(written), spans), "");
    AmvEncoderClose(&state);
}

}  // namespace
