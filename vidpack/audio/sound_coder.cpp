#include "audio/sound_coder.h"

#include "encoder_internal.h"
#include "audio/adpcm_coder.h"
#include "audio/audio_resampler.h"

namespace vidpack::audio {

size_t EncodeSoundShare(AudioResampler &resampler, const int16_t *frames, size_t frameCount,
                        AmvEncState &state, uint8_t *payload)
{
    // The caller owns the record; a step index beyond the table is taken
    // as its last entry rather than read out of bounds.
    if (state.stepIndex > 88)
        state.stepIndex = 88;
    StoreLe16(payload, static_cast<uint16_t>(state.predictor));
    payload[2] = state.stepIndex;
    payload[3] = state.reserved;

    // The codes are written straight behind the header; N follows once known.
    AdpcmCoder coder(state.predictor, state.stepIndex, payload + kSoundBlockHeaderBytes);
    ConvertShare(resampler, frames, frameCount, [&](int16_t sample) { coder.Code(sample); });
    StoreLe32(payload + 4, static_cast<uint32_t>(coder.samples()));

    state.predictor = coder.predictor();
    state.stepIndex = coder.stepIndex();
    return kSoundBlockHeaderBytes + coder.codeBytes();
}

}  // namespace vidpack::audio
