/*
 * Loads the decoder library for one movie, copies its formats into Windows headers and forwards
 * decode, rewind and skip calls to it. The constructor binds the entry points, opens the movie and
 * checks the record it gets back. From then on a null m_handle means that nothing can be decoded,
 * and the later calls test it under m_lock before they enter the library.
 */
#include "engine/decoder_lib.h"

#include "lang/language_table.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<CDecoderLib::LoadFailureReporter> g_loadFailureReporter{nullptr};

void ReportLoadFailure(const char* dllPath, unsigned long errorCode)
{
    // Loaded once into a local, so that a reset to null on another thread cannot fall between the
    // test and the call.
    if (CDecoderLib::LoadFailureReporter reporter = g_loadFailureReporter.load()) {
        reporter(dllPath, errorCode);
        return;
    }
    char text[512];
    std::snprintf(text, sizeof text, "Can not load %s (system error %lu)!", dllPath, errorCode);
    MessageBoxA(nullptr, text, TheLanguageTable().TitleInfo[0].c_str(), MB_OK | MB_ICONERROR);
}

// Formats of a movie the decoder has not described (yet): 96 x 64 pictures
// of 24 bits, 16 per second, stereo 16-bit sound at 22025 Hz (the player's
// historical value, not 22050).
void SetDefaultFormats(BITMAPINFOHEADER& picture, WAVEFORMATEX& audio)
{
    std::memset(&picture, 0, sizeof picture);
    picture.biSize = sizeof(BITMAPINFOHEADER);
    picture.biWidth = 96;
    picture.biHeight = 64;
    picture.biPlanes = 1;
    picture.biBitCount = 24;
    picture.biCompression = BI_RGB;
    // 96 * 64 * 3 bytes; a row of 288 bytes is already a multiple of four and needs no padding.
    picture.biSizeImage = 18432;
    std::memset(&audio, 0, sizeof audio);
    audio.wFormatTag = WAVE_FORMAT_PCM;
    audio.nChannels = 2;
    audio.nSamplesPerSec = 22025;
    audio.wBitsPerSample = 16;
    audio.nBlockAlign = 4;
    audio.nAvgBytesPerSec = 88100;
}

// Seconds of the packed duration word; 0 when not positive.
int32_t DurationSeconds(int32_t packed)
{
    // Seconds sit in the low byte, minutes in the next, hours in the upper 16 bits: 0x00010203 is
    // 1 h 2 min 3 s, so 3723.
    const int32_t seconds = packed & 0xFF;
    const int32_t minutes = (packed >> 8) & 0xFF;
    const int32_t hours = static_cast<int16_t>((packed >> 16) & 0xFFFF);
    const int32_t total = seconds + 60 * minutes + 3600 * hours;
    return total > 0 ? total : 0;
}

}  // namespace

void CDecoderLib::SetLoadFailureReporter(LoadFailureReporter reporter)
{
    g_loadFailureReporter.store(reporter);
}

CDecoderLib::CDecoderLib(const AmvFileParam& param, const std::string& programFolder) : m_param(param)
{
    SetDefaultFormats(m_pictureFormat, m_audioFormat);
    std::string dllPath = programFolder + "\\vidsrc.dll";
    if (!Bind(dllPath))
        return;
    std::lock_guard<CRecursiveLock> guard(m_lock);
    m_handle = m_inforInit(&m_param);
    // A refused record closes the movie again, and the null handle then makes Decode return 0.
    if (m_handle && !ReadStreamInformation()) {
        m_close(m_handle);
        m_handle = nullptr;
    }
}

CDecoderLib::~CDecoderLib()
{
    std::lock_guard<CRecursiveLock> guard(m_lock);
    // m_close points into the module, so the movie must be closed before the library is unloaded.
    if (m_handle)
        m_close(m_handle);
    m_handle = nullptr;
    if (m_module)
        FreeLibrary(m_module);
}

bool CDecoderLib::Bind(const std::string& dllPath)
{
    m_module = LoadLibraryA(dllPath.c_str());
    if (!m_module) {
        ReportLoadFailure(dllPath.c_str(), GetLastError());
        return false;
    }
    m_inforInit = reinterpret_cast<InforInitFn>(reinterpret_cast<void*>(GetProcAddress(m_module, "AmvInforInit")));
    m_decoder = reinterpret_cast<DecoderFn>(reinterpret_cast<void*>(GetProcAddress(m_module, "AmvDecoder")));
    m_close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(m_module, "AmvClose")));
    if (m_inforInit && m_decoder && m_close) {
        // The skip is optional: without it the stream decodes and drops.
        m_seekSecond =
            reinterpret_cast<SeekSecondFn>(reinterpret_cast<void*>(GetProcAddress(m_module, "AmvSeekSecond")));
        return true;
    }
    // A library lacking one of the three names counts as not loadable.
    ReportLoadFailure(dllPath.c_str(), GetLastError());
    FreeLibrary(m_module);
    // Null again, so that IsLoaded reports false and the destructor does not free the module a
    // second time.
    m_module = nullptr;
    return false;
}

bool CDecoderLib::ReadStreamInformation()
{
    const AmvInfor& info = *m_handle;
    // The sizes below size the stream's buffers, so values no movie can have
    // are refused like a failed initialisation.
    const bool sane = info.framesPerSecond > 0 && info.framesPerSecond <= 120 && info.width > 0 && info.width <= 4096 &&
                      info.height > 0 && info.height <= 4096 && info.bytesPerPixel >= 1 && info.bytesPerPixel <= 4 &&
                      info.audioRate > 0 && info.audioRate <= 384000 && info.channels >= 1 && info.channels <= 8 &&
                      (info.bitsPerSample == 8 || info.bitsPerSample == 16);
    if (!sane)
        return false;
    // The stream keeps about five seconds of raw pictures (and its decode
    // request two seconds' worth); those sizes must fit its 32-bit counts.
    const int64_t rowBytes = ((8LL * info.bytesPerPixel * info.width + 31) / 32) * 4;
    // Computed in 64 bits so the product cannot overflow before the test. 1280 x 960 at 3 bytes
    // and 25 pictures gives 3840 * 960 * 25 = 92160000, and five seconds of it pass; 1920 x 1080
    // at 60 gives 1866240000 for five seconds and is refused.
    const int64_t pictureSecondBytes = rowBytes * info.height * info.framesPerSecond;
    if (pictureSecondBytes * 5 > INT32_MAX / 2)
        return false;

    // Members are written only from here on, after both checks, so a refused movie leaves the
    // default formats whole.
    m_framesPerSecond = info.framesPerSecond;
    m_pictureFormat.biWidth = info.width;
    m_pictureFormat.biHeight = info.height;  // positive: bottom-up rows
    m_pictureFormat.biBitCount = static_cast<WORD>(8 * info.bytesPerPixel);
    // Rows are rounded up to four bytes: 101 pixels of 24 bits are 303 bytes and take 304.
    m_pictureFormat.biSizeImage =
        static_cast<DWORD>(((m_pictureFormat.biBitCount * info.width + 31) / 32) * 4 * info.height);

    m_audioFormat.nChannels = static_cast<WORD>(info.channels);
    m_audioFormat.nSamplesPerSec = static_cast<DWORD>(info.audioRate);
    m_audioFormat.wBitsPerSample = static_cast<WORD>(info.bitsPerSample);
    m_audioFormat.nBlockAlign = static_cast<WORD>(info.bitsPerSample * info.channels / 8);
    m_audioFormat.nAvgBytesPerSec = m_audioFormat.nBlockAlign * m_audioFormat.nSamplesPerSec;

    m_duration = DurationSeconds(info.duration);
    return true;
}

int32_t CDecoderLib::GetDuration()
{
    std::lock_guard<CRecursiveLock> guard(m_lock);
    // Zero means not known yet, so the library's record is read again on each call until it gives
    // a positive value.
    if (m_duration.load() == 0 && m_handle)
        m_duration = DurationSeconds(m_handle->duration);
    return m_duration.load();
}

int32_t CDecoderLib::PeekDuration()
{
    const int32_t known = m_duration.load();
    if (known > 0)
        return known;
    // If another thread is inside the library the answer is 0 at once. GetDuration locks m_lock a
    // second time here, which works only because the lock is recursive.
    std::unique_lock<CRecursiveLock> guard(m_lock, std::try_to_lock);
    return guard.owns_lock() ? GetDuration() : 0;
}

bool CDecoderLib::Rewind()
{
    std::lock_guard<CRecursiveLock> guard(m_lock);
    if (!m_handle)
        return false;
    m_close(m_handle);
    // The old handle is gone by now, so a failed restart must leave null here; the formats are not
    // read again.
    m_handle = m_inforInit(&m_param);
    return m_handle != nullptr;
}

int32_t CDecoderLib::SkipToSecond(int32_t second)
{
    std::lock_guard<CRecursiveLock> guard(m_lock);
    if (!m_handle || !m_seekSecond || second < 0)
        return -1;
    return m_seekSecond(m_handle, second);
}

int CDecoderLib::Decode(AmvDecodeBuf& request)
{
    std::lock_guard<CRecursiveLock> guard(m_lock);
    // Cleared before the handle is tested, so the caller finds zero counts even when the library
    // is not called.
    if (request.audioCount)
        *request.audioCount = 0;
    if (request.pictureCount)
        *request.pictureCount = 0;
    if (!m_handle)
        return 0;
    return m_decoder(&request, &m_param, m_handle);
}
