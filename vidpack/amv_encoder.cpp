// The four exported functions and the library-wide encoder configuration.
// One encoding at a time per process: callers must not overlap. Inside an
// AmvEncoder call the second's pictures are coded on several threads
// (picture_threads.h), which only read the configuration.
#include <cstring>

#include "audio/audio_resampler.h"
#include "audio/sound_coder.h"
#include "encoder_internal.h"
#include "picture_threads.h"
#include "second_pieces.h"
#include "video/video_coder.h"

namespace vidpack {

namespace {

// Tile rows and columns by picture size; heights 120 and 600 end with a half
// tile row.
constexpr PictureGeometry kGeometries[] = {
    {96, 64, 4, 6, false},      {128, 96, 6, 8, false},     {160, 120, 8, 10, true},
    {176, 144, 9, 11, false},   {320, 240, 15, 20, false},  {352, 288, 18, 22, false},
    {640, 480, 30, 40, false},  {800, 600, 38, 50, true},   {1024, 768, 48, 64, false},
    {1280, 960, 60, 80, false},
};

// Library-wide configuration, overwritten by AmvEncoderInit.
struct EncoderConfig {
    const PictureGeometry *geometry = nullptr;   // null: unsupported size
    int32_t inputSampleRate = 0;
    int32_t inputChannels = 0;
    bool usable = false;    // every parameter AmvEncoder depends on is valid
    uint8_t header[AMV_HEADER_BYTES] = {};
};

EncoderConfig g_config;

// Appends one picture's "00dc" chunk; returns the bytes written.
size_t WriteVideoChunk(const uint8_t *picture, uint8_t *out)
{
    const size_t payload = video::EncodePicture(picture, *g_config.geometry, out + kChunkHeaderBytes);
    WriteChunkHeader(out, "00dc", static_cast<uint32_t>(payload));
    return kChunkHeaderBytes + payload;
}

// Appends one picture's "01wb" chunk; returns the bytes written.
size_t WriteSoundChunk(const int16_t *frames, size_t frameCount, AmvEncState &state, uint8_t *out)
{
    const size_t payload =
        audio::EncodeSoundShare(*state.resampler, frames, frameCount, state, out + kChunkHeaderBytes);
    WriteChunkHeader(out, "01wb", static_cast<uint32_t>(payload));
    return kChunkHeaderBytes + payload;
}

// What one AmvEncoder call works on, once its input has been checked.
struct SecondShape {
    size_t pictures;      // P
    size_t frames;        // S: input sample frames of the second
    size_t channels;
    size_t share;         // floor(S / P): each picture's sound but the last
    size_t pictureBytes;
};

// False when AmvEncoder writes nothing for this input.
bool ShapeOfSecond(const AmvEncInput *input, const AmvEncState *state, SecondShape &shape, bool needsPictures = true)
{
    if (!input || !state || input->pictureCount <= 0)
        return false;
    if (!g_config.usable || !state->resampler || (needsPictures && !input->pictures) || !input->sound)
        return false;
    shape.pictures = static_cast<size_t>(input->pictureCount);
    shape.frames = static_cast<size_t>(g_config.inputSampleRate);
    shape.channels = static_cast<size_t>(g_config.inputChannels);
    shape.share = shape.frames / shape.pictures;
    shape.pictureBytes = PictureBytes(*g_config.geometry);
    return true;
}

// Sample frames of picture k's sound: floor(S / P) each, the last picture
// the rest.
size_t SoundShareFrames(const SecondShape &shape, size_t k)
{
    return k + 1 < shape.pictures ? shape.share : shape.frames - (shape.pictures - 1) * shape.share;
}

// Writes picture k's video chunk and then its sound chunk at out; returns
// the bytes written.
size_t WritePicturePiece(const AmvEncInput &input, AmvEncState &state, const SecondShape &shape, size_t k,
                         uint8_t *out)
{
    size_t written = WriteVideoChunk(input.pictures + k * shape.pictureBytes, out);
    written += WriteSoundChunk(input.sound + k * shape.share * shape.channels, SoundShareFrames(shape, k), state,
                               out + written);
    return written;
}

}  // namespace

const PictureGeometry *FindPictureGeometry(int width, int height)
{
    for (const PictureGeometry &g : kGeometries)
        if (g.width == width && g.height == height)
            return &g;
    return nullptr;
}

}  // namespace vidpack

using namespace vidpack;

extern "C" VIDPACK_API unsigned char VIDPACK_CALL AmvEncoderInit(const AmvEncParam *param, AmvEncState *state)
{
    g_config = EncoderConfig{};
    if (!param) {
        if (state) {
            state->resampler = nullptr;
            state->predictor = 0;
            state->stepIndex = 0;
        }
        return 1;
    }

    g_config.geometry = FindPictureGeometry(param->width, param->height);
    g_config.inputSampleRate = param->inputSampleRate;
    g_config.inputChannels = param->inputChannels;

    AmvHeaderFields fields;
    fields.width = param->width;
    fields.height = param->height;
    fields.framesPerSecond = param->framesPerSecond;
    fields.movieLength = param->movieLength;
    fields.sampleRate = param->outputSampleRate < param->inputSampleRate ? param->outputSampleRate
                                                                          : param->inputSampleRate;
    fields.bitsPerSample = param->bitsPerSample;
    WriteAmvHeader(fields, g_config.header);

    // Rates beyond what readers accept would give a movie nobody can play.
    g_config.usable = g_config.geometry != nullptr && param->framesPerSecond > 0 &&
                      param->framesPerSecond <= AMV_MAX_FRAMES_PER_SECOND && param->inputSampleRate > 0 &&
                      fields.sampleRate > 0 && fields.sampleRate <= AMV_MAX_SAMPLE_RATE &&
                      (param->inputChannels == 1 || param->inputChannels == 2);

    if (state) {
        state->predictor = 0;
        state->stepIndex = 0;
        state->resampler =
            audio::CreateAudioResampler(1, param->inputChannels, fields.sampleRate, param->inputSampleRate);
    }
    return 1;
}

extern "C" VIDPACK_API int32_t VIDPACK_CALL AmvHeaderEncoder(const void *, uint8_t *out)
{
    if (!out)
        return 0;
    std::memcpy(out, g_config.header, AMV_HEADER_BYTES);
    return AMV_HEADER_BYTES;
}

extern "C" VIDPACK_API int32_t VIDPACK_CALL AmvEncoder(const AmvEncInput *input, uint8_t *out, AmvEncState *state)
{
    SecondShape shape;
    if (!out || !ShapeOfSecond(input, state, shape))
        return 0;
    const PictureGeometry &geometry = *g_config.geometry;
    const size_t videoChunkBound = kChunkHeaderBytes + AMV_MAX_VIDEO_PAYLOAD(geometry.width, geometry.height);
    const VideoChunkWriter video = [&](size_t k, uint8_t *chunk) {
        return WriteVideoChunk(input->pictures + k * shape.pictureBytes, chunk);
    };
    const SoundChunkWriter sound = [&](size_t k, uint8_t *chunk) {
        return WriteSoundChunk(input->sound + k * shape.share * shape.channels, SoundShareFrames(shape, k), *state,
                               chunk);
    };
    const size_t written = WriteSecondOnThreads(shape.pictures, PictureThreadCount(shape.pictures), videoChunkBound,
                                                video, sound, out);
    return static_cast<int32_t>(written);
}

int64_t vidpack::EncodeSecondInPieces(const AmvEncInput *input, AmvEncState *state, uint8_t *piece,
                                      const PieceSink &sink)
{
    SecondShape shape;
    if (!piece || !ShapeOfSecond(input, state, shape))
        return 0;
    int64_t written = 0;
    for (size_t k = 0; k < shape.pictures; ++k) {
        const size_t bytes = WritePicturePiece(*input, *state, shape, k, piece);
        if (!sink(piece, bytes))
            return -1;
        written += static_cast<int64_t>(bytes);
    }
    return written;
}

size_t vidpack::EncodeVideoPiece(const uint8_t *picture, uint8_t *out)
{
    if (!picture || !out || !g_config.usable)
        return 0;
    return WriteVideoChunk(picture, out);
}

size_t vidpack::EncodeSoundPiece(const int16_t *sound, int32_t pictureCount, int32_t k, AmvEncState *state,
                                 uint8_t *out)
{
    const AmvEncInput input{0, sound, pictureCount, nullptr};
    SecondShape shape;
    if (!out || !ShapeOfSecond(&input, state, shape, false) || k < 0 || k >= pictureCount)
        return 0;
    const size_t picture = static_cast<size_t>(k);
    return WriteSoundChunk(sound + picture * shape.share * shape.channels, SoundShareFrames(shape, picture), *state,
                           out);
}

extern "C" VIDPACK_API unsigned char VIDPACK_CALL AmvEncoderClose(AmvEncState *state)
{
    if (state)
        audio::DestroyAudioResampler(state->resampler);
    return 1;
}
