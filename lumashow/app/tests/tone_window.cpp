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
#include "popup_window.h"
#include "second_marks.h"
#include "sound_loop.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr DWORD kRate = 22050;
constexpr DWORD kBytesPerSecond = kRate * 2;
constexpr int kNotifications = 40;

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

struct SoundRun {
    int seconds = 0;
    bool setPrimary = true;
};

DWORD WINAPI SoundThread(void* parameter)
{
    const int seconds = static_cast<SoundRun*>(parameter)->seconds;
    const bool setPrimary = static_cast<SoundRun*>(parameter)->setPrimary;
    ToneSource source(seconds);
    const auto tones = [&source](void* destination, DWORD bytes) { source.Read(destination, bytes); };
    DWORD status = 1;
    CSoundLoop loop;
    if (loop.Open(kRate, 1, kNotifications, setPrimary, g_window, 0) && loop.Fill(0, 0, tones) && loop.Play()) {
        DWORD filled = 0;
        uint64_t played = 0;  // bytes the play cursor has passed
        while (played < static_cast<uint64_t>(seconds) * kBytesPerSecond) {
            DWORD cursor = filled;
            if (!loop.WaitCursor(2000, &cursor))
                break;
            if (cursor == filled)
                continue;
            const DWORD bytes = cursor > filled ? cursor - filled : loop.BufferBytes() - filled + cursor;
            if (!loop.Fill(filled, cursor, tones))
                break;
            filled = cursor;
            played += bytes;
            const LONG second = static_cast<LONG>(played / kBytesPerSecond);
            if (second != ::InterlockedExchange(&g_second, second))
                ::InvalidateRect(g_window, nullptr, FALSE);
        }
        status = 0;
    }
    ::PostMessageA(g_window, WM_CLOSE, 0, 0);
    return status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int values[5];
    if (!ArgumentNumbers(values, 5) || values[2] <= 0 || values[3] <= 0 || values[4] <= 0 || values[4] > 3600)
        return 2;
    g_window = CreatePopupWindow(instance, "ClipdeckToneWindow", ToneProc, nullptr, values);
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
    RunMessageLoop();
    ::WaitForSingleObject(thread, 5000);
    DWORD status = 1;
    ::GetExitCodeThread(thread, &status);
    ::CloseHandle(thread);
    return static_cast<int>(status);
}
