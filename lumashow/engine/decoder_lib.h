// CDecoderLib: the binding of the outside decoder library "vidsrc.dll",
// loaded from the program folder for one movie. It learns the movie's
// formats from the library and pulls one decoded second per call. Every call
// into the library is serialised by the binding's own lock, the innermost
// lock of the player.
#pragma once

#include "framework/recursive_lock.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The records exchanged with vidsrc and the library's entry point types come
// from its public header; the player only includes it and loads the library
// by file name.
#include "vidsrc.h"

constexpr int kAmvEndOfStream = AMV_DECODE_END;  // AmvDecoder result at the end of the movie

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
    ~CDecoderLib();  // AmvClose when AmvInforInit succeeded, then unload
    CDecoderLib(const CDecoderLib&) = delete;
    CDecoderLib& operator=(const CDecoderLib&) = delete;

    // Queries (formats are fixed after construction).
    bool IsDecoding() const { return m_handle != nullptr; }
    bool IsLoaded() const { return m_module != nullptr; }
    const BITMAPINFOHEADER& GetPictureFormat() const { return m_pictureFormat; }
    const WAVEFORMATEX& GetAudioFormat() const { return m_audioFormat; }
    int32_t GetFramesPerSecond() const { return m_framesPerSecond; }
    int32_t GetDuration();  // seconds; re-read from the library until positive
    // The same without waiting for a library call in progress (the sound
    // player's clock asks on every tick): the duration known so far, 0 when
    // none yet.
    int32_t PeekDuration();

    // One second of movie into request's buffers; both counts are written
    // (0 when nothing came). Returns kAmvEndOfStream at the end; 0 without a
    // library.
    int Decode(AmvDecodeBuf& request);
    // Starts the movie again from its first second (AmvClose, then
    // AmvInforInit on the same file). False when the library refuses it now;
    // Decode then does nothing.
    bool Rewind();
    // Whether the library can move to a second without decoding (its
    // optional AmvSeekSecond). A library without it decodes and drops.
    bool CanSkip() const { return m_seekSecond != nullptr && m_handle != nullptr; }
    // Moves so that the next Decode delivers what it would after `second`
    // calls from the first second, without decoding. Returns the second the
    // next Decode delivers: `second`, or the number of seconds of the movie
    // when `second` is at or past its end (that Decode then reports the
    // end). -1 when the library cannot skip (nothing has moved then).
    int32_t SkipToSecond(int32_t second);

private:
    using InforInitFn = AmvInforInitFn;
    using DecoderFn = AmvDecoderFn;
    using CloseFn = AmvCloseFn;
    using SeekSecondFn = AmvSeekSecondFn;

    bool Bind(const std::string& dllPath);
    bool ReadStreamInformation();

    CRecursiveLock m_lock;  // the binding's lock: around every library call
    AmvFileParam m_param;         // passed by address to every call
    HMODULE m_module = nullptr;
    InforInitFn m_inforInit = nullptr;
    DecoderFn m_decoder = nullptr;
    CloseFn m_close = nullptr;
    SeekSecondFn m_seekSecond = nullptr;  // optional: null when the library lacks it
    AmvInfor* m_handle = nullptr;  // the library's record, also its handle

    // Set at construction, read-only afterwards (duration: written under m_lock).
    BITMAPINFOHEADER m_pictureFormat;
    WAVEFORMATEX m_audioFormat;
    int32_t m_framesPerSecond = 16;
    std::atomic<int32_t> m_duration{0};
};
