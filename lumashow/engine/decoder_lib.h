// CDecoderLib: the binding of the outside decoder library "vidsrc.dll",
// loaded from the program folder for one movie. It learns the movie's
// formats from the library and pulls one decoded second per call. Every call
// into the library is serialised by the binding's own lock, the innermost
// lock of the player.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// Records exchanged with vidsrc. On 32-bit Windows AmvDecodeBuf is six
// 32-bit words; on 64-bit Windows its addresses are pointer-sized.
struct AmvFileParam {
    char path[256];          // zero-terminated, zero-filled
    uint32_t reserved[2];    // 0
};
static_assert(sizeof(AmvFileParam) == 264, "AmvFileParam is 264 bytes");

struct AmvDecodeBuf {
    int32_t request;               // 1
    uint8_t* audio;                // 4 x audio bytes per second
    int32_t* audioCount;           // receives the count of 16-bit audio values
    uint8_t* pictures;             // 2 x frames-per-second pictures
    int32_t* pictureCount;         // receives the count of pictures
    int32_t reserved;              // 0
};
#if defined(_WIN64)
static_assert(sizeof(AmvDecodeBuf) == 48 && offsetof(AmvDecodeBuf, audio) == 8 &&
                  offsetof(AmvDecodeBuf, audioCount) == 16 && offsetof(AmvDecodeBuf, pictures) == 24 &&
                  offsetof(AmvDecodeBuf, pictureCount) == 32 && offsetof(AmvDecodeBuf, reserved) == 40,
              "natural alignment on x86_64");
#else
static_assert(sizeof(AmvDecodeBuf) == 24 && offsetof(AmvDecodeBuf, audio) == 4 &&
                  offsetof(AmvDecodeBuf, audioCount) == 8 && offsetof(AmvDecodeBuf, pictures) == 12 &&
                  offsetof(AmvDecodeBuf, pictureCount) == 16 && offsetof(AmvDecodeBuf, reserved) == 20,
              "six 32-bit words on i686");
#endif

// The library's stream information; only the fields below are read, at
// these byte offsets.
struct AmvInfor {
    int32_t framesPerSecond;   // 0
    int32_t height;            // 4
    int32_t width;             // 8
    int32_t unused12;
    int16_t bytesPerPixel;     // 16
    int16_t unused18;
    int32_t unused20;
    int32_t audioRate;         // 24, Hz
    int16_t channels;          // 28
    int16_t unused30;
    int16_t bitsPerSample;     // 32
    int16_t unused34;
    int32_t unused36;
    int32_t duration;          // 40: bits 0-7 seconds, 8-15 minutes, 16-31 hours (signed)
};
static_assert(offsetof(AmvInfor, duration) == 40, "AmvInfor layout");

constexpr int kAmvEndOfStream = 2;   // AmvDecoder result at the end of the movie

class CDecoderLib {
public:
    // Called instead of the message box when the library cannot be loaded or
    // lacks one of its names (dllPath, system error code). Tests replace it;
    // null restores the message box.
    using LoadFailureReporter = void (*)(const char* dllPath, unsigned long errorCode);
    static void SetLoadFailureReporter(LoadFailureReporter reporter);

    // Loads programFolder + "\vidsrc.dll" (the folder ends with a backslash;
    // the doubled separator is accepted) and reads the stream information of
    // param's file. On any failure the defaults stay and Decode does nothing.
    CDecoderLib(const AmvFileParam& param, const std::string& programFolder);
    ~CDecoderLib();   // AmvClose when AmvInforInit succeeded, then unload
    CDecoderLib(const CDecoderLib&) = delete;
    CDecoderLib& operator=(const CDecoderLib&) = delete;

    // Queries (formats are fixed after construction).
    bool IsDecoding() const { return m_handle != nullptr; }
    const BITMAPINFOHEADER& GetPictureFormat() const { return m_pictureFormat; }
    const WAVEFORMATEX& GetAudioFormat() const { return m_audioFormat; }
    int32_t GetFramesPerSecond() const { return m_framesPerSecond; }
    int32_t GetDuration();   // seconds; re-read from the library until positive

    // One second of movie into request's buffers; both counts are written
    // (0 when nothing came). Returns kAmvEndOfStream at the end; 0 without a
    // library.
    int Decode(AmvDecodeBuf& request);

private:
    using InforInitFn = AmvInfor* (__cdecl*)(AmvFileParam*);
    using DecoderFn = int(__cdecl*)(AmvDecodeBuf*, AmvFileParam*, void*);
    using CloseFn = int(__cdecl*)(void*);

    bool Bind(const std::string& dllPath);
    bool ReadStreamInformation();

    std::recursive_mutex m_lock;     // the binding's lock: around every library call
    AmvFileParam m_param;            // passed by address to every call
    HMODULE m_module = nullptr;
    InforInitFn m_inforInit = nullptr;
    DecoderFn m_decoder = nullptr;
    CloseFn m_close = nullptr;
    AmvInfor* m_handle = nullptr;    // the library's record, also its handle

    // Set at construction, read-only afterwards (duration: under m_lock).
    BITMAPINFOHEADER m_pictureFormat;
    WAVEFORMATEX m_audioFormat;
    int32_t m_framesPerSecond = 16;
    int32_t m_duration = 0;
};

// Folder of the running program, ending with a backslash.
std::string GetProgramFolder();
