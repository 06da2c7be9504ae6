// Sound rate conversion: down-mix to mono, decimation by an integer factor
// with a running average, then linear interpolation in 16.16 fixed point.
// The converter keeps its phase, its unfinished decimation group and its last
// value from share to share, so consecutive shares join seamlessly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vidpack.h"

// Per output channel state (only one is used: the library codes mono).
struct ResamplerChannel {
    int32_t decimation;   // D >= 1
    int32_t average;      // floor(65536 / D)
    int32_t acc;          // running sum of the current decimation group
    int32_t count;        // values still missing from the group
    int32_t step;         // interpolation step, 16.16
    int32_t pos;          // interpolation position, 16.16
    int32_t prev;         // the value before the current one
};

struct AudioResampler {
    float ratio;          // output rate / input rate, single precision
    int32_t inputChannels;
    int32_t outputChannels;
    ResamplerChannel channel[2];
};

namespace vidpack::audio {

// Null when a channel count is outside 1..2, a rate is 0 or below, the
// decimation factor does not fit 32 bits, or memory runs out.
AudioResampler *CreateAudioResampler(int outputChannels, int inputChannels, int outputRate,
                                     int inputRate);
void DestroyAudioResampler(AudioResampler *resampler);

// Converts one share of frameCount sample frames (interleaved when stereo),
// handing each output sample to sink(int16_t). Returns the number produced.
template <typename Sink>
size_t ConvertShare(AudioResampler &resampler, const int16_t *frames, size_t frameCount, Sink &&sink);

// Test and tool convenience: the converted samples of one share.
std::vector<int16_t> ConvertShareToVector(AudioResampler &resampler, const int16_t *frames,
                                          size_t frameCount);

}  // namespace vidpack::audio

#include "audio/audio_resampler_impl.h"
