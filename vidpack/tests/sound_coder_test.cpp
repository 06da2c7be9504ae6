// Rate converter and IMA ADPCM coder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "audio/adpcm_coder.h"
#include "audio/audio_resampler.h"
#include "audio/sound_coder.h"

using namespace vidpack::audio;

namespace {

// unique_ptr runs its deleter only for a non-null pointer, so a resampler that failed to be
// created is not passed to the destroy function.
struct ResamplerDeleter {
    void operator()(AudioResampler *r) const { DestroyAudioResampler(r); }
};
using ResamplerPtr = std::unique_ptr<AudioResampler, ResamplerDeleter>;

// The output is always mono here. Failure shows as an empty pointer, which the caller has to test
// before using it.
ResamplerPtr Make(int inputChannels, int outputRate, int inputRate)
{
    return ResamplerPtr(CreateAudioResampler(1, inputChannels, outputRate, inputRate));
}

// --- Set-up ---------------------------------------------------------------

TEST(AudioResampler, SetUpFromRates)
{
    struct Case {
        int outputRate, inputRate;
        int32_t decimation, average, step;
    };
    // For 48000 to 22050 the ratio x is about 2.1769, so D is 2, the average factor is 65536 / 2
    // and the step is 1.08844 * 65536, truncated to 71331.
    const Case cases[] = {
        {22050, 44100, 2, 32768, 65536}, {22050, 48000, 2, 32768, 71331},
        {22050, 32000, 1, 65536, 95108}, {22050, 22050, 1, 65536, 65536},
        {8000, 8000, 1, 65536, 65536},   {11025, 44100, 4, 16384, 65536},
        {8000, 44100, 5, 13107, 72253},
        // r = 1/3 in single precision is a little above 1/3: x = 2.9999999,
        // so D = 2 and the interpolation covers the remaining factor 1.5.
        {16000, 48000, 2, 32768, 98304},
    };
    for (const Case &c : cases) {
        ResamplerPtr r = Make(2, c.outputRate, c.inputRate);
        ASSERT_TRUE(r) << c.inputRate;
        const ResamplerChannel &ch = r->channel[0];
        EXPECT_EQ(ch.decimation, c.decimation) << c.inputRate << "->" << c.outputRate;
        EXPECT_EQ(ch.average, c.average) << c.inputRate << "->" << c.outputRate;
        EXPECT_EQ(ch.step, c.step) << c.inputRate << "->" << c.outputRate;
        EXPECT_EQ(ch.pos, 65536);
        EXPECT_EQ(ch.prev, 0);
        EXPECT_EQ(ch.acc, 0);
        EXPECT_EQ(ch.count, c.decimation);
        // An exact comparison of floats is right here because both sides come from the same
        // single-precision division.
        EXPECT_EQ(r->ratio, float(c.outputRate) / float(c.inputRate));
    }
}

TEST(AudioResampler, CreationFailsForUnusableParameters)
{
    EXPECT_EQ(CreateAudioResampler(1, 3, 22050, 44100), nullptr);
    EXPECT_EQ(CreateAudioResampler(3, 1, 22050, 44100), nullptr);
    EXPECT_EQ(CreateAudioResampler(1, 0, 22050, 44100), nullptr);
    EXPECT_EQ(CreateAudioResampler(1, -1, 22050, 44100), nullptr);
    EXPECT_EQ(CreateAudioResampler(1, 1, 0, 44100), nullptr);
    EXPECT_EQ(CreateAudioResampler(1, 1, 22050, 0), nullptr);
    // Two negative rates would divide to a plausible ratio of 1, so this case passes only if the
    // rates themselves are checked.
    EXPECT_EQ(CreateAudioResampler(1, 1, -5, -5), nullptr);
    // A decimation factor beyond 32 bits.
    EXPECT_EQ(CreateAudioResampler(1, 1, 1, 2147483647), nullptr);
    // A factor of 1000000000 still fits 32 bits. The 5000 samples come nowhere near completing a
    // group of that size, so the conversion yields nothing.
    ResamplerPtr extreme(CreateAudioResampler(1, 1, 1, 1000000000));
    ASSERT_TRUE(extreme);
    const std::vector<int16_t> loud(5000, 32767);
    EXPECT_TRUE(ConvertShareToVector(*extreme, loud.data(), loud.size()).empty());
}

// --- Conversion -----------------------------------------------------------

TEST(AudioResampler, CopyPathForMonoAtTheSameRate)
{
    ResamplerPtr r = Make(1, 8000, 8000);
    const std::vector<int16_t> in = {1, -2, 32767, -32768, 5, 0, 7};
    EXPECT_EQ(ConvertShareToVector(*r, in.data(), in.size()), in);
}

TEST(AudioResampler, StereoAtTheSameRateIsDownMixedOnly)
{
    ResamplerPtr r = Make(2, 22050, 22050);
    const std::vector<int16_t> in = {-1, 0, 3, 4, -32768, -32768, 32767, 32767, -3, 0};
    const std::vector<int16_t> expected = {-1, 3, -32768, 32767, -2};   // halves toward minus infinity
    EXPECT_EQ(ConvertShareToVector(*r, in.data(), in.size() / 2), expected);
}

TEST(AudioResampler, HalvingAveragesPairsAndCarriesAnOpenPair)
{
    ResamplerPtr r = Make(2, 22050, 44100);
    // Two shares of 1837 stereo frames each. The odd frame count is deliberate in effect: it
    // leaves one pair open at the end of the first share.
    std::vector<int16_t> in(2 * 1837 * 2);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t((i * 7919) % 20001 - 10000);
    std::vector<int> mix;
    for (size_t i = 0; i < in.size() / 2; ++i)
        mix.push_back((in[2 * i] + in[2 * i + 1]) >> 1);

    const std::vector<int16_t> first = ConvertShareToVector(*r, in.data(), 1837);
    const std::vector<int16_t> second = ConvertShareToVector(*r, in.data() + 2 * 1837, 1837);
    // 1837 mixed values make 918 pairs with one left over. That one joins the next 1837 to make
    // 1838 values, hence 919 outputs.
    ASSERT_EQ(first.size(), 918u);
    ASSERT_EQ(second.size(), 919u);   // frame 1836 pairs with the next share's first
    std::vector<int16_t> all = first;
    all.insert(all.end(), second.begin(), second.end());
    for (size_t k = 0; k < all.size(); ++k) {
        // The averaging factor for D = 2 is 32768, and multiplying by it before a shift of 16 is
        // the same as shifting the sum right by one.
        const int sum = mix[2 * k] + mix[2 * k + 1];
        ASSERT_EQ(all[k], sum >> 1) << k;   // floor((m1 + m2) / 2)
    }
}

TEST(AudioResampler, InterpolationCarriesPhaseAndPreviousValue)
{
    // 32000 -> 22050: D = 1, step = 95108. Traced by hand:
    // share [1000, 2000, 3000]: 1000, then pos 29572 between 2000 and 3000
    // -> 2451; share [4000, 5000] starts at pos 59144 between 3000 and 4000
    // -> 3902, then both values are passed.
    ResamplerPtr r = Make(1, 22050, 32000);
    const int16_t a[] = {1000, 2000, 3000}, b[] = {4000, 5000};
    EXPECT_EQ(ConvertShareToVector(*r, a, 3), (std::vector<int16_t>{1000, 2451}));
    EXPECT_EQ(ConvertShareToVector(*r, b, 2), (std::vector<int16_t>{3902}));
    // The second share enters at 59144. Adding 95108 gives 154252, and taking off the two units
    // for its two values leaves 23180.
    EXPECT_EQ(r->channel[0].pos, 23180);
    EXPECT_EQ(r->channel[0].prev, 5000);
}

TEST(AudioResampler, ShareStartingBeyondOneUnitExtrapolatesAndWraps)
{
    // A one-value share leaves pos at 95108: the next share's first output
    // extrapolates from the carried value. With extreme values only bits
    // 16..31 of the wrapped sum count.
    ResamplerPtr r = Make(1, 22050, 32000);
    const int16_t one[] = {1000}, two[] = {2000, 3000};
    EXPECT_EQ(ConvertShareToVector(*r, one, 1), (std::vector<int16_t>{1000}));
    EXPECT_EQ(r->channel[0].pos, 95108);
    EXPECT_EQ(ConvertShareToVector(*r, two, 2), (std::vector<int16_t>{2451}));

    ResamplerPtr w = Make(1, 22050, 32000);
    const int16_t low[] = {-32768}, high[] = {32767};
    EXPECT_EQ(ConvertShareToVector(*w, low, 1), (std::vector<int16_t>{-32768}));
    // At position 95108 the sum is 95108 * 32767 + 29572 * 32768 = 4085419132. Its upper part is
    // 62338, which read as a signed 16-bit value is -3198.
    EXPECT_EQ(ConvertShareToVector(*w, high, 1), (std::vector<int16_t>{-3198}));
}

TEST(AudioResampler, EmptyAndTinySharesKeepTheState)
{
    ResamplerPtr r = Make(1, 11025, 44100);   // D = 4
    const int16_t three[] = {100, 200, 300}, four[] = {400, 1, 1, 1};
    EXPECT_TRUE(ConvertShareToVector(*r, three, 0).empty());
    EXPECT_TRUE(ConvertShareToVector(*r, three, 3).empty());   // group not complete
    // The count tells how many values the open group still lacks. Three of four have arrived, so
    // the next share's first value closes it and its other three open a new group, again leaving
    // 1.
    EXPECT_EQ(r->channel[0].count, 1);
    EXPECT_EQ(ConvertShareToVector(*r, four, 4), (std::vector<int16_t>{250}));   // (100+200+300+400)/4
    EXPECT_EQ(r->channel[0].count, 1);
}

// --- ADPCM ----------------------------------------------------------------

std::vector<uint8_t> Code(const std::vector<int16_t> &samples, int16_t &predictor, uint8_t &index)
{
    // Two samples share a byte, so an odd count rounds up. The 0xEE filler would show in the
    // comparison if a byte were left unwritten or the unused low nibble were not cleared.
    std::vector<uint8_t> codes((samples.size() + 1) / 2, 0xEE);
    AdpcmCoder coder(predictor, index, codes.data());
    for (int16_t s : samples)
        coder.Code(s);
    predictor = coder.predictor();
    index = coder.stepIndex();
    return codes;
}

TEST(Adpcm, KnownSequences)
{
    struct Case {
        std::vector<int16_t> samples;
        std::vector<uint8_t> codes;
        int16_t predictor;
        uint8_t index;
    };
    // For the single sample -32768 the first step is 7: the sign bit and all three code bits give
    // nibble F, the predictor moves by 7 + 3 + 1 to -11 and the index rises by 8. In the silent
    // case the index would fall below 0 and is held there.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0x00, 0x00}, 0, 0},
        {{32767, 32767, 0}, {0x77, 0xC0}, 3, 18},   // odd count: low nibble 0
        {{-32768}, {0xF0}, -11, 8},
    };
    for (const Case &c : cases) {
        int16_t p = 0;
        uint8_t i = 0;
        EXPECT_EQ(Code(c.samples, p, i), c.codes);
        EXPECT_EQ(p, c.predictor);
        EXPECT_EQ(i, c.index);
    }
}

TEST(Adpcm, FullScaleSquareWaveStaysInRange)
{
    std::vector<int16_t> square;
    // Three samples at each extreme make the coder chase full-scale jumps, which drives the step
    // index up to its limit. The check for 88 afterwards proves that the limit was really reached.
    for (int i = 0; i < 4000; ++i)
        square.push_back(int16_t((i / 3) % 2 ? 32767 : -32768));
    int16_t p = 0;
    uint8_t index = 0;
    std::vector<uint8_t> codes((square.size() + 1) / 2);
    AdpcmCoder coder(p, index, codes.data());
    int maxIndex = 0;
    for (int16_t s : square) {
        coder.Code(s);
        maxIndex = std::max<int>(maxIndex, coder.stepIndex());
        ASSERT_LE(coder.stepIndex(), 88);
    }
    EXPECT_EQ(maxIndex, 88);
    EXPECT_GE(coder.predictor(), 32000 - 65536);   // int16 by type; saturates at the rails
}

TEST(SoundCoder, PayloadHeaderCountAndCarriedState)
{
    ResamplerPtr r = Make(1, 8000, 8000);
    AmvEncState state{};
    state.reserved = 0x5A;
    const std::vector<int16_t> in = {32767, 32767, 0};
    std::vector<uint8_t> payload(16, 0xEE);
    // Ten bytes are an eight-byte header and two code bytes for three samples. The header holds
    // the predictor (low byte first), the step index, the reserved byte and a 32-bit sample count.
    // The eleventh byte keeps its filler, so nothing was written past the end.
    ASSERT_EQ(EncodeSoundShare(*r, in.data(), in.size(), state, payload.data()), 10u);
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 11),
              (std::vector<uint8_t>{0, 0, 0, 0x5A, 3, 0, 0, 0, 0x77, 0xC0, 0xEE}));
    EXPECT_EQ(state.predictor, 3);
    EXPECT_EQ(state.stepIndex, 18);
    // An empty share still writes its header. The bytes 3, 0, 18 show that the header carries the
    // state from before its own samples are coded, as left by the previous share.
    ASSERT_EQ(EncodeSoundShare(*r, in.data(), 0, state, payload.data()), 8u);
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 8),
              (std::vector<uint8_t>{3, 0, 18, 0x5A, 0, 0, 0, 0}));
}

}  // namespace
