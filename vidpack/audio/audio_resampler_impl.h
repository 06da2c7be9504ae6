// Conversion loop of the rate converter (included by audio_resampler.h).
#pragma once

namespace vidpack::audio {

namespace detail {

constexpr int32_t kUnit = 65536;   // 1.0 in 16.16

// Linear interpolation over one share's sequence of values. The position
// runs in 16.16; each output blends prev and cur, and crossing a whole unit
// moves on to the next value. A share ends when the next value is wanted and
// none is left: prev becomes cur and pos keeps what is left over.
template <typename Sink>
class Interpolator {
public:
    Interpolator(ResamplerChannel &channel, Sink &sink) : ch_(channel), sink_(sink) {}

    void Push(int32_t value)
    {
        if (first_) {
            // The share's first value is taken at once, prev still holds the
            // last value of the share before.
            first_ = false;
            cur_ = value;
            EmitRun();
            return;
        }
        // A value was wanted: move on to it.
        ch_.prev = cur_;
        cur_ = value;
        if (ch_.pos >= kUnit) {
            ch_.pos -= kUnit;   // still crossing units, want another value
            return;
        }
        EmitRun();
    }

    void EndShare()
    {
        if (!first_)
            ch_.prev = cur_;
    }

private:
    // Outputs while the position stays inside the current unit; returns with
    // one unit already subtracted and the next value wanted.
    void EmitRun()
    {
        for (;;) {
            // Bits 16..31 of pos * cur + (1 - pos) * prev in 32-bit two's
            // complement; the sum may wrap when pos starts at or above 1.0.
            const uint32_t pos = static_cast<uint32_t>(ch_.pos);
            const uint32_t sum = pos * static_cast<uint32_t>(cur_) +
                                 (static_cast<uint32_t>(kUnit) - pos) * static_cast<uint32_t>(ch_.prev);
            sink_(static_cast<int16_t>(static_cast<uint16_t>(sum >> 16)));
            ch_.pos += ch_.step;
            if (ch_.pos >= kUnit) {
                ch_.pos -= kUnit;
                return;
            }
        }
    }

    ResamplerChannel &ch_;
    Sink &sink_;
    int32_t cur_ = 0;
    bool first_ = true;
};

}  // namespace detail

template <typename Sink>
size_t ConvertShare(AudioResampler &resampler, const int16_t *frames, size_t frameCount, Sink &&sink)
{
    ResamplerChannel &ch = resampler.channel[0];
    const bool stereo = resampler.inputChannels == 2;

    // Mono at the same rate: the samples pass unchanged.
    if (!stereo && resampler.ratio == 1.0f) {
        for (size_t i = 0; i < frameCount; ++i)
            sink(frames[i]);
        return frameCount;
    }

    size_t produced = 0;
    auto passOn = [&](int32_t value) {
        sink(static_cast<int16_t>(value));
        ++produced;
    };
    detail::Interpolator<decltype(passOn)> interpolator(ch, passOn);
    const bool interpolate = ch.step != detail::kUnit;

    for (size_t i = 0; i < frameCount; ++i) {
        // Down-mix: arithmetic shift, halves go toward minus infinity.
        int32_t value = stereo ? (frames[2 * i] + frames[2 * i + 1]) >> 1 : frames[i];
        if (ch.decimation > 1) {
            // Wrapping 32-bit sums and product: only absurd rate pairs get
            // near the limits, and they must not be undefined behaviour.
            ch.acc = static_cast<int32_t>(static_cast<uint32_t>(ch.acc) + static_cast<uint32_t>(value));
            if (--ch.count > 0)
                continue;
            value = static_cast<int32_t>(static_cast<uint32_t>(ch.average) * static_cast<uint32_t>(ch.acc)) >> 16;
            ch.acc = 0;
            ch.count = ch.decimation;
        }
        if (interpolate)
            interpolator.Push(value);
        else
            passOn(value);
    }
    interpolator.EndShare();
    return produced;
}

}  // namespace vidpack::audio
