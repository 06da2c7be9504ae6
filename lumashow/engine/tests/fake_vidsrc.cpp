// A stand-in for the decoder library, built only for the tests and copied
// into a test folder as "vidsrc.dll". It decodes nothing: the "movie" file is
// one line of settings, for example
//   fps=4 width=8 height=4 bpp=3 rate=8000 channels=1 bits=16 seconds=12
// (further keys: pictures=0 gives seconds without pictures, fail=1 makes
// AmvInforInit return null, duration=N reports N seconds whatever the
// content, endwith=1 returns 2 together with the last
// second, delayms=N sleeps inside every call), and every second it delivers is
// a pattern that names it: each picture starts with its (second, frame) as
// two int32 and continues with SecondPatternByte bytes; the sound bytes of
// second s are (s * 7 + i) & 0xFF. Built with FAKE_VIDSRC_SEEK it also
// exports the optional skip AmvSeekSecond.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct FakeInfo {  // same offsets as the real library's record
    int32_t framesPerSecond;
    int32_t height;
    int32_t width;
    int32_t unused12;
    int16_t bytesPerPixel;
    int16_t unused18;
    int32_t unused20;
    int32_t audioRate;
    int16_t channels;
    int16_t unused30;
    int16_t bitsPerSample;
    int16_t unused34;
    int32_t unused36;
    int32_t duration;
};

struct FakeMovie {
    FakeInfo info;  // first: the handle is also the record
    int seconds = 0;
    int position = 0;
    bool pictures = true;
    bool endWith = false;
    int delayMs = 0;
    int gate = 0;   // calls let through before the gate
    int calls = 0;
    std::string path;
};

struct DecodeRequest {
    int32_t request;
    uint8_t* audio;
    int32_t* audioCount;
    uint8_t* pictures;
    int32_t* pictureCount;
    int32_t reserved;
};

std::atomic<int> g_hold{0};
std::atomic<int> g_calls{0};
std::atomic<int> g_inside{0};
std::atomic<int> g_maxInside{0};
std::atomic<bool> g_gateOpen{false};

int ReadKey(const std::string& text, const char* key, int fallback)
{
    std::string pattern = std::string(key) + "=";
    size_t at = text.find(pattern);
    if (at == std::string::npos || (at > 0 && text[at - 1] != ' '))
        return fallback;
    return std::atoi(text.c_str() + at + pattern.size());
}

}  // namespace

extern "C" {

__declspec(dllexport) void* AmvInforInit(char* param)
{
    FILE* file = std::fopen(param, "rb");
    if (!file)
        return nullptr;
    char line[512] = {};
    size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    std::string text(line, length);
    if (ReadKey(text, "fail", 0))
        return nullptr;
    auto* movie = new FakeMovie();
    std::memset(&movie->info, 0, sizeof movie->info);
    movie->info.framesPerSecond = ReadKey(text, "fps", 4);
    movie->info.width = ReadKey(text, "width", 8);
    movie->info.height = ReadKey(text, "height", 4);
    movie->info.bytesPerPixel = static_cast<int16_t>(ReadKey(text, "bpp", 3));
    movie->info.audioRate = ReadKey(text, "rate", 8000);
    movie->info.channels = static_cast<int16_t>(ReadKey(text, "channels", 1));
    movie->info.bitsPerSample = static_cast<int16_t>(ReadKey(text, "bits", 16));
    movie->seconds = ReadKey(text, "seconds", 12);
    const int reported = ReadKey(text, "duration", movie->seconds);
    const int minutes = reported / 60 % 60, hours = reported / 3600;
    movie->info.duration = (reported % 60) | (minutes << 8) | (hours << 16);
    movie->pictures = ReadKey(text, "pictures", 1) != 0;
    movie->endWith = ReadKey(text, "endwith", 0) != 0;
    movie->delayMs = ReadKey(text, "delayms", 0);
    movie->gate = ReadKey(text, "gate", 0);
    if (movie->gate)
        g_gateOpen = false;
    movie->path = param;
    return movie;
}

__declspec(dllexport) int AmvDecoder(DecodeRequest* request, char* /*param*/, void* handle)
{
    auto* movie = static_cast<FakeMovie*>(handle);
    int inside = ++g_inside;
    int seen = g_maxInside.load();
    while (inside > seen && !g_maxInside.compare_exchange_weak(seen, inside)) {
    }
    ++g_calls;
    if (movie->delayMs)
        Sleep(movie->delayMs);
    // Bounded, so that a test that never opens the gate fails instead of hanging.
    if (movie->gate && ++movie->calls > movie->gate) {
        for (int waited = 0; !g_gateOpen.load() && waited < 20000; waited += 5)
            Sleep(5);
    }
    int result = 1;
    *request->audioCount = 0;
    *request->pictureCount = 0;
    if (g_hold.load()) {
        result = 0;
    } else if (movie->position >= movie->seconds) {
        result = 2;
    } else {
        const int second = movie->position++;
        const FakeInfo& info = movie->info;
        const int audioBytes = info.audioRate * info.channels * info.bitsPerSample / 8;
        for (int i = 0; i < audioBytes; ++i)
            request->audio[i] = static_cast<uint8_t>((second * 7 + i) & 0xFF);
        *request->audioCount = audioBytes / 2;
        if (movie->pictures) {
            const int rowBytes = ((info.bytesPerPixel * 8 * info.width + 31) / 32) * 4;
            const int imageBytes = rowBytes * info.height;
            for (int frame = 0; frame < info.framesPerSecond; ++frame) {
                uint8_t* picture = request->pictures + frame * imageBytes;
                const int32_t tag[2] = {second, frame};
                std::memcpy(picture, tag, sizeof tag);
                for (int i = 8; i < imageBytes; ++i)
                    picture[i] = static_cast<uint8_t>((second * 13 + frame * 5 + i) & 0xFF);
            }
            *request->pictureCount = info.framesPerSecond;
        }
        if (movie->endWith && movie->position >= movie->seconds)
            result = 2;
    }
    --g_inside;
    return result;
}

#ifdef FAKE_VIDSRC_SEEK
__declspec(dllexport) int AmvSeekSecond(void* handle, int second)
{
    auto* movie = static_cast<FakeMovie*>(handle);
    if (second < 0)
        return -1;
    movie->position = second < movie->seconds ? second : movie->seconds;
    return movie->position;
}
#endif

#ifndef FAKE_VIDSRC_NO_CLOSE
__declspec(dllexport) int AmvClose(void* handle)
{
    auto* movie = static_cast<FakeMovie*>(handle);
    // Leaves a trace for the test: "<movie>.closed" counts the closes.
    std::string mark = movie->path + ".closed";
    if (FILE* file = std::fopen(mark.c_str(), "ab")) {
        std::fputc('x', file);
        std::fclose(file);
    }
    delete movie;
    return 0;
}
#endif

// Test controls.
__declspec(dllexport) void FakeVidsrcSetHold(int hold)
{
    g_hold = hold;
}

__declspec(dllexport) void FakeVidsrcOpenGate()
{
    g_gateOpen = true;
}

__declspec(dllexport) void FakeVidsrcStats(int* calls, int* maxInside)
{
    *calls = g_calls.load();
    *maxInside = g_maxInside.load();
}

}  // extern "C"
