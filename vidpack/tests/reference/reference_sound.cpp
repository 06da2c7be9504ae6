// Reference sound stages: resampler creation in single precision, the share
// conversion (down-mix, decimation by averaging, linear interpolation with a
// 16.16 position) and IMA ADPCM coding.
#include <cmath>

#include "reference_encoder.h"

namespace amvref {

namespace {

// Two's-complement 32-bit wrap of a wider value.
int32_t Wrap32(int64_t value)
{
    // The conversion to unsigned works modulo 2^32, so an overflowing sum or product keeps its low
    // 32 bits instead of being an undefined signed overflow: 2147483648 comes back as -2147483648.
    return int32_t(uint32_t(uint64_t(value) & 0xFFFFFFFFu));
}

// Arithmetic shift right of a 32-bit value (floor division by 2^bits).
int32_t ShiftRight(int32_t value, int bits)
{
    int64_t v = value;
    const int64_t divisor = int64_t(1) << bits;
    // Division in C++ truncates toward zero, so a negative value with a remainder needs one more
    // step down: -3 with one bit gives quotient -1 and remainder -1, corrected to -2.
    int64_t q = v / divisor;
    if (v % divisor != 0 && v < 0)
        q -= 1;
    return int32_t(q);
}

}  // namespace

// Returns false and leaves *model alone when either channel count exceeds two. Only that upper
// limit is tested here, so the caller passes positive rates and at least one channel.
bool CreateResampler(int outputChannels, int inputChannels, int outputRate, int inputRate,
                     ResamplerModel *model)
{
    if (outputChannels > 2 || inputChannels > 2)
        return false;
    ResamplerModel m;
    m.inputChannels = inputChannels;
    m.outputChannels = outputChannels;
    // Ratio kept in single precision; its reciprocal taken at double precision.
    m.ratio = float(outputRate) / float(inputRate);
    const double x = 1.0 / double(m.ratio);
    // The whole part of the rate ratio is removed by averaging and the rest by interpolation. From
    // 44100 to 8000, x is 5.5125, so D is 5 and the step is 1.1025 * 65536, cut to 72253. When the
    // rate goes up, x is below 1 and D is raised to 1.
    m.decimation = int32_t(std::floor(x));
    if (m.decimation == 0)
        m.decimation = 1;
    // The step goes back through single precision: float(x) / D * 65536,
    // truncated toward zero.
    const float xSingle = float(x);
    const float perOutput = xSingle / float(m.decimation);
    const float scaled = perOutput * 65536.0f;
    m.step = int32_t(scaled);
    // One full unit means that the first output weighs the first input by 65536 and the still
    // unset previous value by 0, so the stream starts exactly on its first value.
    m.position = 65536;
    m.previous = 0;
    m.accumulator = 0;
    m.missing = m.decimation;
    // The reciprocal is truncated, so averages can come out slightly low when D does not divide
    // 65536: for D = 5 it is 13107, and five samples of 1000 give 65535000 >> 16 = 999.
    m.average = 65536 / m.decimation;
    *model = m;
    return true;
}

// Converts one share of a longer stream. The open averaging group, the position and the previous
// value stay in the model, so shares must come in stream order and each stream needs its own
// model. The count is in frames: stereo input holds two samples for each.
std::vector<int16_t> ConvertShare(ResamplerModel &model, const int16_t *samples, int frames)
{
    std::vector<int16_t> out;
    if (model.inputChannels == 1 && model.ratio == 1.0f) {
        out.assign(samples, samples + frames);
        return out;
    }

    // Down-mix (arithmetic shift: halves go toward minus infinity).
    std::vector<int32_t> mixed;
    for (int f = 0; f < frames; ++f) {
        if (model.inputChannels == 2)
            mixed.push_back(ShiftRight(int32_t(samples[2 * f]) + int32_t(samples[2 * f + 1]), 1));
        else
            mixed.push_back(samples[f]);
    }

    // Decimation by averaging whole groups of D; a partial group carries over.
    std::vector<int32_t> decimated;
    if (model.decimation > 1) {
        for (int32_t v : mixed) {
            model.accumulator = Wrap32(int64_t(model.accumulator) + v);
            model.missing -= 1;
            if (model.missing == 0) {
                const int32_t product = Wrap32(int64_t(model.average) * model.accumulator);
                decimated.push_back(ShiftRight(product, 16));
                model.accumulator = 0;
                model.missing = model.decimation;
            }
        }
    } else {
        decimated = mixed;
    }

    // With a step of exactly one unit each decimated value is an output as it stands. Position and
    // previous value are not touched on this path.
    if (model.step == 65536) {
        for (int32_t v : decimated)
            out.push_back(int16_t(v));
        return out;
    }

    // Linear interpolation between prev and cur at 16.16 position pos.
    if (decimated.empty())
        return out;
    size_t index = 0;
    int32_t current = decimated[0];
    for (;;) {
        // The two weights add up to 65536. A position above one unit, left by a short share, makes
        // the second weight negative and the line is extrapolated. The sum is formed in 64 bits
        // and then cut to bits 16..31, so results beyond 16 bits wrap and do not saturate.
        const int64_t sum = int64_t(model.position) * current +
                            (int64_t(65536) - model.position) * int64_t(model.previous);
        const uint32_t bits = uint32_t(uint64_t(sum) & 0xFFFFFFFFu);
        out.push_back(int16_t(uint16_t(bits >> 16)));
        model.position = Wrap32(int64_t(model.position) + model.step);
        bool done = false;
        // Every whole unit passed moves one input value forward. When the values run out, the unit
        // has already been taken off and the last value becomes the previous one, so the next
        // share continues from it. The position may still be one unit or more: with step 95108, a
        // first share of one value leaves 95108.
        while (model.position >= 65536) {
            model.position -= 65536;
            if (index + 1 >= decimated.size()) {
                model.previous = current;
                done = true;
                break;
            }
            model.previous = current;
            ++index;
            current = decimated[index];
        }
        if (done)
            break;
    }
    return out;
}

// ------------------------------------------------------------------ ADPCM

const std::array<int16_t, 89> &AdpcmStepTable()
{
    // IMA (DVI) ADPCM step sizes.
    static const std::array<int16_t, 89> table = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
    };
    return table;
}

const std::array<int8_t, 16> &AdpcmIndexTable()
{
    // IMA ADPCM index adjustment, codes 0..7 then again for the signed codes.
    static const std::array<int8_t, 16> table = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                 -1, -1, -1, -1, 2, 4, 6, 8};
    return table;
}

// Predictor and step index are read at the start and written back at the end, which lets
// consecutive calls code one continuous stream. The index must lie in 0..88 on entry because it is
// used on the table before any clamping.
std::vector<uint8_t> AdpcmEncode(const std::vector<int16_t> &samples, int16_t &predictor,
                                 uint8_t &stepIndex)
{
    std::vector<uint8_t> packed;
    int p = predictor;
    int i = stepIndex;
    int step = AdpcmStepTable()[size_t(i)];
    for (size_t n = 0; n < samples.size(); ++n) {
        int d = int(samples[n]) - p;
        int sign = 0;
        if (d < 0) {
            sign = 8;
            d = -d;
        }
        int code = 0;
        // The delta rebuilds the difference from the code bits, starting with an eighth of the
        // step. With step 7 and a difference of 32767 all three bits are set: 0 + 7 + 3 + 1 = 11.
        int delta = step >> 3;
        if (d >= step) {
            code = 4;
            d -= step;
            delta += step;
        }
        if (d >= (step >> 1)) {
            code |= 2;
            d -= step >> 1;
            delta += step >> 1;
        }
        if (d >= (step >> 2)) {
            code |= 1;
            delta += step >> 2;
        }
        // The predictor follows the rebuilt delta and not the real sample, so it stays equal to
        // what a decoder computes from the codes and quantisation errors do not pile up.
        p = (sign == 8) ? p - delta : p + delta;
        if (p < -32768)
            p = -32768;
        if (p > 32767)
            p = 32767;
        const int nibble = code | sign;
        i += AdpcmIndexTable()[size_t(nibble)];
        if (i < 0)
            i = 0;
        if (i > 88)
            i = 88;
        step = AdpcmStepTable()[size_t(i)];
        // The first sample of a pair takes the high nibble and the second fills the low one. An
        // odd count leaves the last low nibble 0, and the next call starts a new byte.
        if (n % 2 == 0)
            packed.push_back(uint8_t(nibble << 4));
        else
            packed.back() = uint8_t(packed.back() | nibble);
    }
    predictor = int16_t(p);
    stepIndex = uint8_t(i);
    return packed;
}

}  // namespace amvref
