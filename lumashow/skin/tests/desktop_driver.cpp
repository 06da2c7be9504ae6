#include "desktop_driver.h"

#include "framework/wnd.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace desktop {

namespace {

// Wine's own export that maps a Unix path to a Windows one.
std::string WindowsPath(const std::string& unixPath)
{
    using ToDos = WCHAR*(CDECL*)(LPCSTR);
    static const auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos)
        return std::string();
    WCHAR* dos = toDos(unixPath.c_str());
    if (!dos)
        return std::string();
    char narrow[MAX_PATH * 2] = {};
    ::WideCharToMultiByte(CP_ACP, 0, dos, -1, narrow, sizeof(narrow), nullptr, nullptr);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return narrow;
}

std::string Text(int value)
{
    return std::to_string(value);
}

// Screenshots go to /tmp, a plain Unix path that ImageMagick takes as it is.
std::string ShotUnixFile()
{
    return "/tmp/clipdeck_desktop_shot_" + Text(static_cast<int>(::GetCurrentProcessId())) + ".ppm";
}

// A binary PPM (P6, maxval 255) as written by ImageMagick.
bool ReadPpm(const std::string& path, Shot* shot)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
        data.insert(data.end(), chunk, chunk + got);
    std::fclose(f);
    // Header: magic, width, height, maxval, each followed by white space.
    size_t at = 0;
    int fields[3] = {};
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6')
        return false;
    at = 2;
    for (int& field : fields) {
        while (at < data.size() && std::isspace(data[at]))
            ++at;
        while (at < data.size() && std::isdigit(data[at]))
            field = field * 10 + (data[at++] - '0');
    }
    ++at;  // the single white-space byte before the pixels
    const int width = fields[0];
    const int height = fields[1];
    if (fields[2] != 255 || width != shot->Width() || height != shot->Height() ||
        data.size() < at + static_cast<size_t>(width) * height * 3)
        return false;
    shot->pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < shot->pixels.size(); ++i)
        shot->pixels[i] = RGB(data[at + 3 * i], data[at + 3 * i + 1], data[at + 3 * i + 2]);
    return true;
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
    return Xdotool("mousemove " + Text(screen.x) + " " + Text(screen.y));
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
    Shot shot;
    shot.area = screenRect;
    const std::string unixFile = ShotUnixFile();
    const std::string file = WindowsPath(unixFile);
    if (file.empty() || shot.Width() <= 0 || shot.Height() <= 0)
        return Shot{};
    const std::string geometry =
        Text(shot.Width()) + "x" + Text(shot.Height()) + "+" + Text(screenRect.left) + "+" + Text(screenRect.top);
    const bool ran =
        RunUnix("/usr/bin/import -silent -window root -crop " + geometry + " +repage -depth 8 ppm:" + unixFile);
    const bool ok = ran && ReadPpm(file, &shot);
    if (!ok)
        std::fprintf(stderr, "capture failed: ran=%d file=%s %s\n", ran, file.c_str(), geometry.c_str());
    ::DeleteFileA(file.c_str());
    return ok ? shot : Shot{};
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
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            CurrentMessage() = msg;
            if (!WalkPreTranslateTree(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        if (done())
            return true;
        const DWORD spent = ::GetTickCount() - start;
        if (spent >= timeoutMs)
            return done();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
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
