/*
 * vidpack - AMV encoder library.
 *
 * Turns raw pictures (24-bit BGR, ten fixed sizes) and raw 16-bit sound into
 * the pieces of an AMV file: a 316-byte header and, per second of material,
 * one "00dc" video chunk and one "01wb" audio chunk per picture. The library
 * writes no files; the caller concatenates header and chunk runs.
 *
 * Use:
 *     AmvEncParam param = {...};
 *     AmvEncState state;
 *     AmvEncoderInit(&param, &state);
 *     n = AmvHeaderEncoder(NULL, out);             writes AMV_HEADER_BYTES
 *     for every second of material:
 *         n = AmvEncoder(&input, out, &state);     appends the chunks
 *     AmvEncoderClose(&state);
 *
 * The library keeps one encoder configuration for the whole process: one
 * encoding at a time, calls must not overlap.
 *
 * Threads. AmvEncoder codes the pictures of its second on several threads at
 * once (one per processor, the calling thread among them) and writes the
 * same bytes, in the same order, as one thread would. Every thread it starts
 * has ended when it returns, so none is left after AmvEncoderClose. Memory:
 * at most one second's output held, and one working area of a picture's
 * largest video chunk per thread.
 * The environment setting VIDPACK_THREADS, read at every AmvEncoder call,
 * limits the threads: VIDPACK_THREADS=1 keeps all coding on the calling
 * thread; a larger number caps the threads at it. Unset, empty or not a
 * number of 1 or more: one thread per processor.
 *
 * Records are plain C structs with natural alignment. On 32-bit Windows the
 * layout is the historical one (checked below): AmvEncParam 52 bytes,
 * AmvEncState 8 bytes, AmvEncInput 16 bytes.
 */
#ifndef VIDPACK_H
#define VIDPACK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exported by unadorned name; __cdecl on Windows keeps 32-bit names free of
 * the @n decoration of __stdcall. */
#if defined(_WIN32)
#define VIDPACK_CALL __cdecl
#define VIDPACK_API
#elif defined(__GNUC__)
#define VIDPACK_CALL
#define VIDPACK_API __attribute__((visibility("default")))
#else
#define VIDPACK_CALL
#define VIDPACK_API
#endif

/* Opaque sound rate converter created by AmvEncoderInit. */
typedef struct AudioResampler AudioResampler;

/* Filled by the caller, read only during AmvEncoderInit. */
typedef struct AmvEncParam {
    int32_t inputSampleRate;   /* Hz; also the sample frames each AmvEncoder call consumes */
    int32_t inputChannels;     /* 1 (mono) or 2 (interleaved stereo) */
    int32_t bitsPerSample;     /* low 16 bits copied to the header; input is always 16-bit */
    int32_t outputSampleRate;  /* requested Hz; the encoded rate is min(this, inputSampleRate) */
    int32_t unused4;           /* not read */
    int32_t width;             /* pixels, one of the ten sizes below */
    int32_t height;            /* pixels */
    int32_t framesPerSecond;   /* main header only; at least 1 */
    int32_t unused8;           /* not read */
    int32_t unused9;           /* not read */
    int32_t unused10;          /* not read */
    int32_t unused11;          /* not read */
    int32_t movieLength;       /* packed: byte 0 seconds, byte 1 minutes, bytes 2-3 hours
                                  (signed 16-bit); copied unchanged into the header */
} AmvEncParam;

/* Owned by the caller: filled by AmvEncoderInit, updated by AmvEncoder,
 * read by AmvEncoderClose. */
typedef struct AmvEncState {
    AudioResampler *resampler; /* null when it could not be created */
    int16_t predictor;         /* ADPCM predictor carried between audio chunks */
    uint8_t stepIndex;         /* ADPCM step index 0..88 carried likewise */
    uint8_t reserved;          /* never written by the library; copied into byte 3
                                  of every audio chunk payload */
} AmvEncState;

/* Filled by the caller for each AmvEncoder call. */
typedef struct AmvEncInput {
    uint32_t unused;           /* not read */
    const int16_t *sound;      /* inputSampleRate sample frames, interleaved when stereo */
    int32_t pictureCount;      /* P: pictures in this second */
    const uint8_t *pictures;   /* P pictures back to back, each width*height*3 bytes:
                                  blue, green, red per pixel, top row first */
} AmvEncInput;

/* Supported sizes (width x height): 96x64, 128x96, 160x120, 176x144, 320x240,
 * 352x288, 640x480, 800x600, 1024x768, 1280x960. */

#define AMV_HEADER_BYTES 316

/* Largest frame rate and stored sound rate the library writes: what AMV
 * readers (our own decoder among them) accept. */
#define AMV_MAX_FRAMES_PER_SECOND 120
#define AMV_MAX_SAMPLE_RATE 192000

/* Sets up the process-wide encoder and the state record. Always returns 1;
 * the state's resampler is null when the channel count is not 1 or 2, a rate
 * is 0 or below, or memory runs out (AmvEncoder then writes nothing). */
VIDPACK_API unsigned char VIDPACK_CALL AmvEncoderInit(const AmvEncParam *param, AmvEncState *state);

/* Writes the 316-byte file header at out and returns 316. The first argument
 * is not used and may be null. Every call after AmvEncoderInit writes the same
 * bytes. */
VIDPACK_API int32_t VIDPACK_CALL AmvHeaderEncoder(const void *unused, uint8_t *out);

/* Encodes one second: P pictures and inputSampleRate sample frames of sound.
 * Appends, per picture, a "00dc" and a "01wb" chunk at out and returns the
 * number of bytes written (size with AmvMaxEncoderOutput). Neither input nor
 * output positions are advanced for the caller. Returns 0 and writes nothing
 * when P <= 0, when the configuration given to AmvEncoderInit was unusable
 * (unsupported size, frame rate or input rate 0 or below, frame rate above
 * AMV_MAX_FRAMES_PER_SECOND, stored rate above AMV_MAX_SAMPLE_RATE, channel
 * count not 1 or 2) or the state's resampler is null. */
VIDPACK_API int32_t VIDPACK_CALL AmvEncoder(const AmvEncInput *input, uint8_t *out, AmvEncState *state);

/* Frees the state's resampler; the handle value is left in the record.
 * Always returns 1. */
VIDPACK_API unsigned char VIDPACK_CALL AmvEncoderClose(AmvEncState *state);

/*
 * Output bound. A picture is coded in 16 x 16 tiles; one tile's six blocks
 * hold at most 65 Huffman symbols each (DC, 63 AC or zero-run, end of block),
 * each at most 16 code bits plus 16 value bits, so at most 1560 bytes before
 * byte stuffing and 3120 after. A video payload adds the start and end markers
 * (4 bytes); the final fill never completes a byte beyond that count. An audio
 * chunk codes at most as many samples as its share has input sample frames.
 *
 *   video chunk  <= 8 + 4 + 3120 * ceil(width / 16) * ceil(height / 16)
 *   audio chunks <= P * 16 + (inputSampleRate + P) / 2   (all P together)
 *
 * AmvMaxEncoderOutput gives the largest number of bytes one AmvEncoder call
 * can write; it is an upper bound, real pictures need far less.
 */
#define AMV_MAX_TILE_BYTES 3120
#define AMV_MAX_VIDEO_PAYLOAD(width, height) \
    (4u + (uint64_t)AMV_MAX_TILE_BYTES * (((uint64_t)(width) + 15u) / 16u) * (((uint64_t)(height) + 15u) / 16u))

static inline uint64_t AmvMaxEncoderOutput(int32_t width, int32_t height, int32_t pictureCount,
                                           int32_t inputSampleRate)
{
    uint64_t pictures, frames;
    if (width <= 0 || height <= 0 || pictureCount <= 0 || inputSampleRate <= 0)
        return 0;
    pictures = (uint64_t)pictureCount;
    frames = (uint64_t)inputSampleRate;
    return pictures * (8u + AMV_MAX_VIDEO_PAYLOAD(width, height) + 16u) + (frames + pictures) / 2u;
}

/* The 32-bit layout is part of the interface; 64-bit builds widen pointers. */
#ifdef __cplusplus
#define VIDPACK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VIDPACK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
VIDPACK_STATIC_ASSERT(sizeof(AmvEncParam) == 52, "AmvEncParam is 13 32-bit fields");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncParam, movieLength) == 48, "movie length is field 13");
#if UINTPTR_MAX == 0xFFFFFFFFu
VIDPACK_STATIC_ASSERT(sizeof(AmvEncState) == 8, "32-bit AmvEncState is 8 bytes");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncState, predictor) == 4, "predictor at 4");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncState, stepIndex) == 6, "step index at 6");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncState, reserved) == 7, "reserved byte at 7");
VIDPACK_STATIC_ASSERT(sizeof(AmvEncInput) == 16, "32-bit AmvEncInput is 16 bytes");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncInput, sound) == 4, "sound address at 4");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncInput, pictureCount) == 8, "picture count at 8");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncInput, pictures) == 12, "pictures address at 12");
#else
VIDPACK_STATIC_ASSERT(sizeof(void *) == 8, "64-bit pointers");
VIDPACK_STATIC_ASSERT(sizeof(AmvEncState) == 16, "64-bit AmvEncState is 16 bytes");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncState, predictor) == 8, "predictor after the pointer");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncState, stepIndex) == 10, "step index at 10");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncState, reserved) == 11, "reserved byte at 11");
VIDPACK_STATIC_ASSERT(sizeof(AmvEncInput) == 32, "64-bit AmvEncInput is 32 bytes");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncInput, sound) == 8, "sound address at 8");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncInput, pictureCount) == 16, "picture count at 16");
VIDPACK_STATIC_ASSERT(offsetof(AmvEncInput, pictures) == 24, "pictures address at 24");
#endif
#undef VIDPACK_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* VIDPACK_H */
