/*
 * Gives window tests a desktop of their own, real mouse and keyboard input, and pixel copies of
 * the screen. RelaunchOnOwnDesktop comes first: it starts the same command line again, with an
 * environment variable telling the second process to go on with the tests. The mouse functions
 * share one target per thread: MouseMoveTo records it, and a button event waits until the cursor
 * rests there. RunInputScript puts such calls on a second thread while the caller pumps messages.
 * CScreenShot copies the screen once, and its readers work on that copy.
 */
#include "skin_frame_test_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const char kDesktopVariable[] = "CLIPDECK_FRAME_TEST_DESKTOP";
const char kDesktopName[] = "ClipdeckFrameTest";

bool SetRegistryString(HKEY root, const std::string& key, const char* name, const char* value)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ value counts the terminating null, hence the + 1.
    const LONG result = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                       static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

std::string ExeFileName()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name = path;
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void SendMouse(DWORD flags, int dx = 0, int dy = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

}  // namespace

int RelaunchOnOwnDesktop()
{
    char flag[8] = {};
    // A result above 0 means the variable is set, so this is the relaunched process and the caller
    // runs the tests itself.
    if (GetEnvironmentVariableA(kDesktopVariable, flag, sizeof(flag)) > 0)
        return -1;
    // Wine reads the desktop of a new process from its per-program settings:
    // a named desktop of the given size is a virtual desktop window.
    SetRegistryString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + ExeFileName() + "\\Explorer", "Desktop",
                      kDesktopName);
    SetRegistryString(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", kDesktopName, "1024x768");
    // Set before CreateProcessA because the child inherits this environment. Without it the child
    // would relaunch itself again, and so on.
    SetEnvironmentVariableA(kDesktopVariable, "1");

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    // With handle inheritance on, the child writes its test output to the same console or pipe as
    // this process.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // A copy, because CreateProcessA takes a non-const buffer. Reusing the whole line passes the
    // arguments on to the child.
    std::string commandLine = GetCommandLineA();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "cannot start the tests on their own desktop (error %lu)\n", GetLastError());
        return 1;
    }
    WaitForSingleObject(process.hThread, 0);
    // Stays 1 when the child times out, so a hanging run is reported as a failure.
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 240000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the tests on their own desktop did not end in time\n");
        TerminateProcess(process.hProcess, 1);
    } else {
        GetExitCodeProcess(process.hProcess, &exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

namespace {

// Where the last MouseMoveTo of this thread put the cursor.
thread_local POINT t_target{-1, -1};

// Example for a height of 768: y = 1 gives (65536 + 767) / 768 = 86, and 86 * 768 / 65536 is just
// over 1, so pixel 1. Rounding down would give 85, which falls in pixel 0. The product is taken in
// 64 bits because x * 65536 leaves the int range from 32768 on.
void SendMoveTo(int x, int y)
{
    // Absolute input is in 1/65536 of the primary screen; rounding up lands
    // exactly on pixel (x, y).
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const int dx = static_cast<int>((static_cast<long long>(x) * 65536 + width - 1) / width);
    const int dy = static_cast<int>((static_cast<long long>(y) * 65536 + height - 1) / height);
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, dx, dy);
}

// Under Wine/X11 a pointer warp can come back late as a motion event to the
// old place; the cursor counts as placed once it has stayed on the target
// for a few checks in a row.
void SettleCursor()
{
    // The initial target is -1, so a button event on a thread that has not moved the mouse goes
    // out at once, wherever the cursor is.
    if (t_target.x < 0)
        return;
    int steady = 0;
    // Gives up silently after 40 checks, 400 ms or a little more; a cursor that stays put passes
    // after three. A miss restarts the count and sends the move again.
    for (int i = 0; i < 40 && steady < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        POINT at{};
        GetCursorPos(&at);
        if (at.x == t_target.x && at.y == t_target.y) {
            ++steady;
        } else {
            steady = 0;
            SendMoveTo(t_target.x, t_target.y);
        }
    }
}

}  // namespace

void MouseMoveTo(int x, int y)
{
    // Recorded before the move because SettleCursor compares the cursor with it.
    t_target = POINT{x, y};
    SendMoveTo(x, y);
    SettleCursor();
}

void MouseDown(bool right)
{
    // Checked again here, since a late motion event may have moved the cursor after MouseMoveTo
    // returned.
    SettleCursor();
    SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
}

void MouseUp(bool right)
{
    SettleCursor();
    SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}

void KeyPress(WORD virtualKey)
{
    // Press and release go in one SendInput call, so no other input can come between them.
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = virtualKey;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

// Polls every 10 ms and looks at least once, even with a timeout of 0. One matching flag is
// enough.
bool WaitForGuiState(DWORD threadId, DWORD flags, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        if (GetGUIThreadInfo(threadId, &info) && (info.flags & flags) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void InputPause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The result tells only whether the script met timeoutMs; one that ends during the longer second
// wait still gives false.
bool RunInputScript(const std::function<void()>& script, int timeoutMs)
{
    std::atomic<bool> done{false};
    std::thread input([&] {
        script();
        done = true;
    });
    const bool ended = PumpUntil([&] { return done.load(); }, timeoutMs);
    if (!ended) {
        // Keep pumping: the script may wait for a window this thread serves.
        PumpUntil([&] { return done.load(); }, 60000);
    }
    // The thread uses script and done by reference, so it must end before this function returns.
    input.join();
    // The last input may still have messages waiting; they are handled before the caller checks
    // its window.
    PumpUntilQuiet();
    return ended;
}

RECT WindowRect(HWND hwnd)
{
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}

namespace {

// An area wholly off the screen gives an empty rectangle, and the screenshot then holds no pixels.
RECT OnScreen(const RECT& area)
{
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT cut{};
    IntersectRect(&cut, &area, &screen);
    return cut;
}

}  // namespace

CScreenShot::CScreenShot(const RECT& wanted)
    : m_area(OnScreen(wanted)), m_width(m_area.right - m_area.left), m_height(m_area.bottom - m_area.top)
{
    const RECT area = m_area;
    if (m_width <= 0 || m_height <= 0)
        return;
    // Zeros first: if the bitmap section cannot be made, Pixel reads black.
    m_pixels.assign(static_cast<size_t>(m_width) * m_height, 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    // A negative height makes the rows top-down, matching the y * m_width + x index. Rows of
    // 32-bit pixels need no padding, so one memcpy takes them all.
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section && bits) {
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, m_width, m_height, screen, area.left, area.top, SRCCOPY);
        // GDI may batch drawing calls; the blit must be finished before the bits are read
        // directly.
        GdiFlush();
        memcpy(m_pixels.data(), bits, m_pixels.size() * sizeof(DWORD));
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(memory, old);
    }
    if (section)
        DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

CScreenShot::~CScreenShot() = default;

COLORREF CScreenShot::Pixel(int screenX, int screenY) const
{
    const int x = screenX - m_area.left;
    const int y = screenY - m_area.top;
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const DWORD p = m_pixels[static_cast<size_t>(y) * m_width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void CScreenShot::SaveForViewing(const std::string& name) const
{
    char folder[MAX_PATH] = {};
    if (GetEnvironmentVariableA("CLIPDECK_FRAME_SHOTS", folder, sizeof(folder)) == 0 || m_pixels.empty())
        return;
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, stored as 16.
    const int stride = (m_width * 3 + 3) & ~3;
    BITMAPFILEHEADER header{};
    BITMAPINFOHEADER info{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(header) + sizeof(info);
    header.bfSize = header.bfOffBits + stride * m_height;
    info.biSize = sizeof(info);
    info.biWidth = m_width;
    info.biHeight = m_height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::fwrite(&header, sizeof(header), 1, file);
    std::fwrite(&info, sizeof(info), 1, file);
    std::vector<unsigned char> row(stride, 0);
    // A positive biHeight means bottom-up rows, so the last row is written first.
    for (int y = m_height - 1; y >= 0; --y) {
        for (int x = 0; x < m_width; ++x) {
            const DWORD p = m_pixels[static_cast<size_t>(y) * m_width + x];
            row[x * 3] = p & 0xFF;
            row[x * 3 + 1] = (p >> 8) & 0xFF;
            row[x * 3 + 2] = (p >> 16) & 0xFF;
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
}
