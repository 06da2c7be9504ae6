// tone_window.exe X Y WIDTH HEIGHT SECONDS [PRIMARY]
// The smallest picture-and-sound program of ours: one borderless window and
// a sound buffer set up the way the player sets up a movie's (primary buffer
// 44100 Hz stereo, a one-second looping buffer of 22050 Hz mono with 40
// position notifications, the played part refilled at each). It plays the
// test movies' seconds without a movie: second s sounds SecondTone(s), and
// the window turns kSecondColours[s % 8] at the notification at which the
// bytes the play cursor has passed reach second s, as the player's clock
// turns them into its seconds. Measured the way the player's picture and
// sound are, it shows how far Wine's play cursor is from what the sound
// server plays, with none of the player's own work in between.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Colour and tone of each second, as in player_probe.exe's test movies.
constexpr uint8_t kSecondColours[8][3] = {  // red, green, blue
    {220, 40, 40}, {40, 200, 40}, {40, 60, 220}, {230, 220, 40},
    {40, 210, 220}, {210, 50, 210}, {235, 235, 235}, {240, 140, 20}};
double SecondTone(int second)
{
    return 400.0 + 100.0 * (second % 8);
}

constexpr DWORD kRate = 22050;
constexpr DWORD kBytesPerSecond = kRate * 2;
constexpr int kNotifications = 40;
constexpr DWORD kChunk = kBytesPerSecond / kNotifications / 2 * 2;
constexpr DWORD kBufferBytes = kChunk * kNotifications;

// The sound of the whole run, written into the buffer as the cursor passes.
class ToneSource {
public:
    explicit ToneSource(int seconds)
    {
        m_samples.resize(static_cast<size_t>(seconds + 2) * kRate);
        double phase = 0;
        for (size_t i = 0; i < m_samples.size(); ++i) {
            m_samples[i] = static_cast<int16_t>(9000.0 * std::sin(phase));
            phase += 2 * 3.14159265358979 * SecondTone(static_cast<int>(i / kRate)) / kRate;
        }
    }
    void Read(void* destination, DWORD bytes)
    {
        int16_t* out = static_cast<int16_t*>(destination);
        for (DWORD i = 0; i < bytes / 2; ++i, ++m_next)
            out[i] = m_next < m_samples.size() ? m_samples[m_next] : 0;
    }

private:
    std::vector<int16_t> m_samples;
    size_t m_next = 0;
};

HWND g_window = nullptr;
LONG g_second = 0;  // shown by the window, set by the sound thread

LRESULT CALLBACK ToneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(hwnd, &paint);
        const uint8_t* rgb = kSecondColours[::InterlockedCompareExchange(&g_second, 0, 0) % 8];
        HBRUSH brush = ::CreateSolidBrush(RGB(rgb[0], rgb[1], rgb[2]));
        RECT client;
        ::GetClientRect(hwnd, &client);
        ::FillRect(dc, &client, brush);
        ::DeleteObject(brush);
        ::EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

bool Fill(IDirectSoundBuffer* buffer, ToneSource& source, DWORD from, DWORD bytes)
{
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(buffer->Lock(from, bytes, &first, &firstBytes, &second, &secondBytes, 0)))
        return false;
    source.Read(first, firstBytes);
    if (second)
        source.Read(second, secondBytes);
    return SUCCEEDED(buffer->Unlock(first, firstBytes, second, secondBytes));
}

struct SoundRun {
    int seconds = 0;
    bool setPrimary = true;
};

DWORD WINAPI SoundThread(void* parameter)
{
    const int seconds = static_cast<SoundRun*>(parameter)->seconds;
    const bool setPrimary = static_cast<SoundRun*>(parameter)->setPrimary;
    ToneSource source(seconds);
    IDirectSound* sound = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &sound, nullptr)))
        return 1;
    sound->SetCooperativeLevel(g_window, DSSCL_PRIORITY);
    DSBUFFERDESC primaryDescription = {};
    primaryDescription.dwSize = sizeof primaryDescription;
    primaryDescription.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    if (setPrimary && SUCCEEDED(sound->CreateSoundBuffer(&primaryDescription, &primary, nullptr))) {
        WAVEFORMATEX primaryFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        primary->SetFormat(&primaryFormat);
        primary->Release();
    }
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, kRate, kBytesPerSecond, 2, 16, 0};
    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME;
    description.dwBufferBytes = kBufferBytes;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSoundNotify* notify = nullptr;
    HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::vector<DSBPOSITIONNOTIFY> positions(kNotifications);
    for (int i = 0; i < kNotifications; ++i) {
        positions[i].dwOffset = kChunk * (i + 1) - 1;
        positions[i].hEventNotify = event;
    }
    DWORD status = 1;
    if (SUCCEEDED(sound->CreateSoundBuffer(&description, &buffer, nullptr)) &&
        SUCCEEDED(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify))) &&
        SUCCEEDED(notify->SetNotificationPositions(kNotifications, positions.data())) &&
        Fill(buffer, source, 0, kBufferBytes) && SUCCEEDED(buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        DWORD filled = 0;
        uint64_t played = 0;  // bytes the play cursor has passed
        while (played < static_cast<uint64_t>(seconds) * kBytesPerSecond) {
            if (::WaitForSingleObject(event, 2000) != WAIT_OBJECT_0)
                break;
            DWORD cursor = 0, writing = 0;
            if (FAILED(buffer->GetCurrentPosition(&cursor, &writing)))
                break;
            const DWORD bytes = cursor >= filled ? cursor - filled : kBufferBytes - filled + cursor;
            if (bytes && !Fill(buffer, source, filled, bytes))
                break;
            filled = cursor;
            played += bytes;
            const LONG second = static_cast<LONG>(played / kBytesPerSecond);
            if (second != ::InterlockedExchange(&g_second, second))
                ::InvalidateRect(g_window, nullptr, FALSE);
        }
        buffer->Stop();
        status = 0;
    }
    if (notify)
        notify->Release();
    if (buffer)
        buffer->Release();
    sound->Release();
    ::CloseHandle(event);
    ::PostMessageA(g_window, WM_CLOSE, 0, 0);
    return status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (__argc < 6)
        return 2;
    int values[5];
    for (int i = 0; i < 5; ++i)
        values[i] = std::atoi(__argv[i + 1]);
    if (values[2] <= 0 || values[3] <= 0 || values[4] <= 0 || values[4] > 3600)
        return 2;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ToneProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "ClipdeckToneWindow";
    if (!::RegisterClassA(&windowClass))
        return 3;
    g_window = ::CreateWindowExA(WS_EX_TOPMOST, "ClipdeckToneWindow", "", WS_POPUP | WS_VISIBLE, values[0],
                                 values[1], values[2], values[3], nullptr, nullptr, instance, nullptr);
    if (!g_window)
        return 4;
    ::UpdateWindow(g_window);
    SoundRun run;
    run.seconds = values[4];
    run.setPrimary = __argc < 7 || std::atoi(__argv[6]) != 0;
    HANDLE thread = ::CreateThread(nullptr, 0, SoundThread, &run, 0, nullptr);
    if (!thread)
        return 5;
    ::SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::WaitForSingleObject(thread, 5000);
    DWORD status = 1;
    ::GetExitCodeThread(thread, &status);
    ::CloseHandle(thread);
    return static_cast<int>(status);
}
