#include "desktop_driver.h"

#include "framework/gdi.h"
#include "pump.h"

#include <cstdlib>

namespace desktop {

namespace {

std::string Text(int value)
{
    return std::to_string(value);
}

bool Xdotool(const std::string& arguments)
{
    return RunUnix("/usr/bin/xdotool " + arguments);
}

}  // namespace

COLORREF Shot::At(int x, int y) const
{
    if (x < area.left || y < area.top || x >= area.right || y >= area.bottom || pixels.empty())
        return CLR_INVALID;
    return pixels[static_cast<size_t>(y - area.top) * Width() + (x - area.left)];
}

int Shot::Count(const RECT& rect, const std::function<bool(COLORREF)>& test) const
{
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            count += At(x, y) != CLR_INVALID && test(At(x, y));
    return count;
}

bool RunUnix(const std::string& commandLine)
{
    // CreateProcess starts a Unix program without a process handle to wait
    // on; Wine's own spawn call runs it and waits for its exit status.
    using Spawn = LONG(CDECL*)(char* const argv[], int wait);
    static const auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
    if (!spawn)
        return false;
    std::vector<std::string> words;
    for (size_t at = 0; at < commandLine.size();) {
        const size_t end = commandLine.find(' ', at);
        words.push_back(commandLine.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? commandLine.size() : end + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return spawn(argv.data(), TRUE) == 0;
}

bool MoveMouse(POINT screen)
{
    // Through a neighbouring pixel: Wine only sees the pointer while it is
    // over one of its windows, and a return to the very point it saw last
    // would not count as a move.
    return Xdotool("mousemove " + Text(screen.x + 1) + " " + Text(screen.y) + " mousemove " + Text(screen.x) + " " +
                   Text(screen.y));
}

bool Click(POINT screen, int count)
{
    return MoveMouse(screen) && Xdotool("click --repeat " + Text(count) + " --delay 60 1");
}

bool ButtonDown(POINT screen)
{
    return MoveMouse(screen) && Xdotool("mousedown 1");
}

bool ButtonUp()
{
    return Xdotool("mouseup 1");
}

bool Key(const std::string& keys)
{
    return Xdotool("key --delay 40 " + keys);
}

Shot Capture(const RECT& screenRect)
{
    // The screen device context reads the display itself (the X root
    // window), the same pixels ImageMagick's import -window root gets, in a
    // fraction of the time.
    Shot shot;
    shot.area = screenRect;
    const int width = shot.Width();
    const int height = shot.Height();
    if (width <= 0 || height <= 0)
        return Shot{};
    CClientDC screen(nullptr);
    CMemoryDC memory(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    CBitmap dib(::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (dib.IsNull() || !bits)
        return Shot{};
    {
        CSelectObject use(memory, dib);
        if (!memory.BitBlt(0, 0, width, height, screen, screenRect.left, screenRect.top, SRCCOPY))
            return Shot{};
        ::GdiFlush();
    }
    const auto* pixel = static_cast<const DWORD*>(bits);  // 0x00RRGGBB
    shot.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        shot.pixels[i] = RGB((pixel[i] >> 16) & 0xFF, (pixel[i] >> 8) & 0xFF, pixel[i] & 0xFF);
    return shot;
}

Shot CaptureWhen(const RECT& screenRect, const std::function<bool(const Shot&)>& ready, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    Shot shot;
    for (;;) {
        PumpFor(30);
        shot = Capture(screenRect);
        if ((!shot.Empty() && ready(shot)) || ::GetTickCount() - start > timeoutMs)
            return shot;
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    return test_support::PumpUntil(done, timeoutMs, test_support::PumpDispatch::Framework);
}

void PumpFor(DWORD ms)
{
    test_support::PumpFor(ms, test_support::PumpDispatch::Framework);
}

RECT ClientOnScreen(HWND hwnd)
{
    RECT rect{};
    ::GetClientRect(hwnd, &rect);
    ::MapWindowPoints(hwnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

POINT CentreOf(const RECT& rect)
{
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

}  // namespace desktop
