/* vidsrc - decoder library for AMV movies.
 *
 * A caller (the player) opens one movie per handle and pulls one second of
 * decoded sound and pictures per call:
 *
 *   AmvInforInit(param)            opens param->path, checks the AMV header and
 *                                  returns the movie's AmvInfor, which is also
 *                                  the handle; null when the file is not an AMV
 *                                  movie this library can decode.
 *   AmvDecoder(buf, param, handle) decodes the next second into the caller's
 *                                  areas named by buf; returns AMV_DECODE_END
 *                                  (2) once the movie has ended, else
 *                                  AMV_DECODE_MORE (1).
 *   AmvClose(handle)               closes the movie and frees the handle.
 *
 * A fourth, optional entry point moves without decoding (a caller that does
 * not find it decodes and drops seconds instead):
 *
 *   AmvSeekSecond(handle, second)  moves the decode position so that the next
 *                                  AmvDecoder call delivers exactly what it
 *                                  would after `second` calls from the start
 *                                  (0-based). Returns the second the next call
 *                                  delivers: `second`, or the number of
 *                                  seconds when `second` is at or past the end
 *                                  (the next call then returns
 *                                  AMV_DECODE_END); -1 for an unknown handle or
 *                                  a negative second. Its time does not depend
 *                                  on the distance: the chunks are indexed when
 *                                  the movie is opened.
 *
 * A handle may be used from several threads, one call at a time.
 * All records are plain data with fixed layouts (checked below); on Windows the
 * four functions are exported from vidsrc.dll by these exact names, __cdecl.
 */
#ifndef VIDSRC_H
#define VIDSRC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VIDSRC_CALL __cdecl
#else
#define VIDSRC_CALL
#endif

/* Player-owned, 264 bytes: the movie path (zero-terminated, zero-filled, in
 * the system code page) and two words the caller sets to 0. */
typedef struct AmvFileParam {
    char path[256];
    int32_t reserved[2];
} AmvFileParam;

/* Library-owned description of an open movie; its address is the handle. */
typedef struct AmvInfor {
    int32_t framesPerSecond; /*  0: pictures per second F */
    int32_t height;          /*  4: pixels */
    int32_t width;           /*  8: pixels */
    int32_t reserved12;      /* 12: 0 */
    int16_t bytesPerPixel;   /* 16: 3 (24-bit BGR pictures) */
    int16_t reserved18;      /* 18: 0 */
    int32_t reserved20;      /* 20: 0 */
    int32_t audioRate;       /* 24: sound samples per second R */
    int16_t channels;        /* 28: 1 */
    int16_t reserved30;      /* 30: 0 */
    int16_t bitsPerSample;   /* 32: 16 */
    int16_t reserved34;      /* 34: 0 */
    int32_t reserved36;      /* 36: 0 */
    int32_t duration;        /* 40: bits 0-7 seconds, 8-15 minutes,
                                    16-31 hours (signed 16-bit) */
} AmvInfor;

/* Caller-owned areas for one AmvDecoder call. Capacities the library relies
 * on: audio holds 4 seconds of sound (4 x audioRate samples), pictures holds
 * 2 x framesPerSecond pictures of width x height x 3 bytes. Each call writes
 * both counts: *audioCount (16-bit samples written) and *pictureCount (0, or
 * exactly framesPerSecond pictures, back to back, rows bottom-up, BGR). */
typedef struct AmvDecodeBuf {
    int32_t version;       /* 1 */
    int16_t *audio;
    int32_t *audioCount;
    uint8_t *pictures;
    int32_t *pictureCount;
    int32_t reserved;      /* 0 */
} AmvDecodeBuf;

enum { AMV_DECODE_MORE = 1, AMV_DECODE_END = 2 };

AmvInfor *VIDSRC_CALL AmvInforInit(AmvFileParam *param);
int32_t VIDSRC_CALL AmvDecoder(AmvDecodeBuf *buf, AmvFileParam *param, AmvInfor *handle);
int32_t VIDSRC_CALL AmvClose(AmvInfor *handle);
int32_t VIDSRC_CALL AmvSeekSecond(AmvInfor *handle, int32_t second);

/* Pointer types for binding the DLL at run time (GetProcAddress). */
typedef AmvInfor *(VIDSRC_CALL *AmvInforInitFn)(AmvFileParam *param);
typedef int32_t(VIDSRC_CALL *AmvDecoderFn)(AmvDecodeBuf *buf, AmvFileParam *param, AmvInfor *handle);
typedef int32_t(VIDSRC_CALL *AmvCloseFn)(AmvInfor *handle);
typedef int32_t(VIDSRC_CALL *AmvSeekSecondFn)(AmvInfor *handle, int32_t second);

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>
static_assert(sizeof(AmvFileParam) == 264, "AmvFileParam is 264 bytes");
static_assert(offsetof(AmvInfor, framesPerSecond) == 0, "AmvInfor layout");
static_assert(offsetof(AmvInfor, height) == 4, "AmvInfor layout");
static_assert(offsetof(AmvInfor, width) == 8, "AmvInfor layout");
static_assert(offsetof(AmvInfor, bytesPerPixel) == 16, "AmvInfor layout");
static_assert(offsetof(AmvInfor, audioRate) == 24, "AmvInfor layout");
static_assert(offsetof(AmvInfor, channels) == 28, "AmvInfor layout");
static_assert(offsetof(AmvInfor, bitsPerSample) == 32, "AmvInfor layout");
static_assert(offsetof(AmvInfor, duration) == 40, "AmvInfor layout");
static_assert(sizeof(AmvInfor) == 44, "AmvInfor size");
#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit callers see six 32-bit words. */
static_assert(sizeof(AmvDecodeBuf) == 24, "AmvDecodeBuf is six 32-bit words");
static_assert(offsetof(AmvDecodeBuf, audio) == 4 && offsetof(AmvDecodeBuf, audioCount) == 8 &&
                  offsetof(AmvDecodeBuf, pictures) == 12 && offsetof(AmvDecodeBuf, pictureCount) == 16 &&
                  offsetof(AmvDecodeBuf, reserved) == 20,
              "AmvDecodeBuf layout (32-bit)");
#else
/* 64-bit: the four address fields are 64-bit and naturally aligned. */
static_assert(sizeof(AmvDecodeBuf) == 48, "AmvDecodeBuf size (64-bit)");
static_assert(offsetof(AmvDecodeBuf, audio) == 8 && offsetof(AmvDecodeBuf, audioCount) == 16 &&
                  offsetof(AmvDecodeBuf, pictures) == 24 && offsetof(AmvDecodeBuf, pictureCount) == 32 &&
                  offsetof(AmvDecodeBuf, reserved) == 40,
              "AmvDecodeBuf layout (64-bit)");
#endif
#endif /* __cplusplus */

#endif /* VIDSRC_H */
