#include "audio/audio_resampler.h"

#include <cmath>
#include <new>

namespace vidpack::audio {

AudioResampler *CreateAudioResampler(int outputChannels, int inputChannels, int outputRate,
                                     int inputRate)
{
    if (outputChannels < 1 || outputChannels > 2 || inputChannels < 1 || inputChannels > 2)
        return nullptr;
    if (outputRate <= 0 || inputRate <= 0)
        return nullptr;

    // The set-up rounds to single precision at each step marked volatile:
    // the ratio, x before the step is derived from it, the step itself. The
    // 32-bit x87 build would otherwise keep extended precision in registers
    // and could derive a different decimation factor (48000 -> 16000 Hz
    // gives r = 0.33333334f, x = 2.9999999, D = 2, step = 1.5 * 65536).
    const volatile float ratio = static_cast<float>(outputRate) / static_cast<float>(inputRate);
    const volatile double x = 1.0 / static_cast<double>(ratio);
    const double whole = std::floor(x);
    if (!(whole < 2147483648.0))
        return nullptr;
    int32_t decimation = static_cast<int32_t>(whole);
    if (decimation == 0)
        decimation = 1;
    const volatile float xSingle = static_cast<float>(x);
    const volatile float perGroup = xSingle / static_cast<float>(decimation);
    const volatile float scaled = perGroup * 65536.0f;

    auto *resampler = new (std::nothrow) AudioResampler{};
    if (!resampler)
        return nullptr;
    resampler->ratio = ratio;
    resampler->inputChannels = inputChannels;
    resampler->outputChannels = outputChannels;
    for (ResamplerChannel &ch : resampler->channel) {
        ch.decimation = decimation;
        ch.average = 65536 / decimation;
        ch.acc = 0;
        ch.count = decimation;
        ch.step = static_cast<int32_t>(scaled);
        ch.pos = 65536;
        ch.prev = 0;
    }
    return resampler;
}

void DestroyAudioResampler(AudioResampler *resampler)
{
    delete resampler;
}

std::vector<int16_t> ConvertShareToVector(AudioResampler &resampler, const int16_t *frames,
                                          size_t frameCount)
{
    std::vector<int16_t> out;
    out.reserve(frameCount);
    ConvertShare(resampler, frames, frameCount, [&](int16_t v) { out.push_back(v); });
    return out;
}

}  // namespace vidpack::audio
