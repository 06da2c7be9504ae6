// player_probe.exe: the end-to-end tests' and scripts/play's helper inside
// Wine. It starts the player with an exact command line, reads the running
// player's window from outside (positions, enabled states, the seek bar, the
// playlist rows), posts the messages that no input device can produce, and
// makes test movies whose every second has its own colour and tone.
//
//   player_probe launch EXE [ARGS...]   runs EXE with the command line
//                                       taken raw from CLIPDECK_RAW_ARGS (or
//                                       the hex of UTF-8 bytes in
//                                       CLIPDECK_RAW_ARGS_UTF8HEX) when
//                                       set, waits for it, prints its exit code
//   player_probe state                  the player's window as key=value lines
//   player_probe windows                visible top-level windows (a tooltip with its text)
//   player_probe controls TITLE         a dialog's frame and controls (TITLE
//                                       "Clipdeck": the owned one, the About box)
//   player_probe post MSG WPARAM LPARAM posts to the player's window
//   player_probe close-others           WM_CLOSE to message boxes and dialogs
//   player_probe watch INTERVAL_MS DURATION_MS  samples position, buttons and
//                                       the picture's colour until the window goes
//   player_probe vanishing-player       a window titled like the player that
//                                       goes away when a second start hands
//                                       it a path (a player closing just then)
//   player_probe movie PATH SECONDS [W H FPS LENGTHFIELD RATE]
//                                       LENGTHFIELD is the packed header
//                                       field (default: SECONDS packed), RATE
//                                       the sound's samples per second
//   player_probe frames-movie PATH SECONDS [W H FPS]
//                                       the same, but the lower half of
//                                       picture f of each second is grey
//                                       FrameGrey(f)
//   player_probe process                the player process's handle count (also
//                                       by object type) and working set
#include "framework/process_handles.h"
#include "second_marks.h"
#include "vidpack.h"

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// A top-level window titled "Clipdeck" that another window owns (the About
// box) or that none owns (the player's main window).
HWND FindClipdeck(bool owned)
{
    for (HWND hwnd = ::FindWindowExA(nullptr, nullptr, nullptr, "Clipdeck"); hwnd;
         hwnd = ::FindWindowExA(nullptr, hwnd, nullptr, "Clipdeck")) {
        if ((::GetWindow(hwnd, GW_OWNER) != nullptr) == owned)
            return hwnd;
    }
    return nullptr;
}

HWND FindPlayer()
{
    return FindClipdeck(false);
}

std::string RectText(const RECT& r)
{
    char text[96];
    std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    return text;
}

// Reads a list-view cell of another process through memory allocated there.
std::string RemoteItemText(HWND list, HANDLE process, int row, int column)
{
    const SIZE_T bytes = sizeof(LVITEMA) + 1024;
    auto* remote = static_cast<uint8_t*>(::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
    if (!remote)
        return std::string();
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<char*>(remote + sizeof(LVITEMA));
    item.cchTextMax = 1024;
    ::WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
    ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
    char text[1025] = {};
    ::ReadProcessMemory(process, remote + sizeof(LVITEMA), text, 1024, nullptr);
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

// The text a tooltip shows for its current tool, read through memory in the
// tooltip's process (its window text stays empty).
std::string RemoteTooltipText(HWND tooltip)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(tooltip, &pid);
    HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return std::string();
    const SIZE_T bytes = sizeof(TOOLINFOA) + 1024;
    auto* remote = static_cast<uint8_t*>(::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
    char text[1025] = {};
    if (remote) {
        TOOLINFOA tool = {};
        tool.cbSize = sizeof tool;
        ::WriteProcessMemory(process, remote, &tool, sizeof tool, nullptr);
        if (::SendMessageA(tooltip, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(remote))) {
            ::ReadProcessMemory(process, remote, &tool, sizeof tool, nullptr);
            tool.lpszText = reinterpret_cast<char*>(remote + sizeof(TOOLINFOA));
            ::WriteProcessMemory(process, remote, &tool, sizeof tool, nullptr);
            ::SendMessageA(tooltip, TTM_GETTEXTA, 1024, reinterpret_cast<LPARAM>(remote));
            ::ReadProcessMemory(process, remote + sizeof(TOOLINFOA), text, 1024, nullptr);
        }
        ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(process);
    return text;
}

// Messages that fill a RECT write into the receiver's address space: the
// rectangle travels through memory allocated in the player's process.
void SendWithRemoteRect(HANDLE process, HWND window, UINT message, WPARAM wParam, RECT* rect)
{
    auto* remote = static_cast<RECT*>(::VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE));
    if (!remote)
        return;
    ::WriteProcessMemory(process, remote, rect, sizeof *rect, nullptr);
    ::SendMessageA(window, message, wParam, reinterpret_cast<LPARAM>(remote));
    ::ReadProcessMemory(process, remote, rect, sizeof *rect, nullptr);
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
}

int State()
{
    HWND player = FindPlayer();
    if (!player) {
        std::printf("found=0\n");
        return 1;
    }
    RECT window;
    ::GetWindowRect(player, &window);
    POINT origin = {0, 0};
    ::ClientToScreen(player, &origin);
    RECT client;
    ::GetClientRect(player, &client);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(player, &pid);
    std::printf("found=1\npid=%lu\nwindow=%s\nclient_origin=%ld,%ld\nclient_size=%ld,%ld\n", pid,
                RectText(window).c_str(), origin.x, origin.y, client.right, client.bottom);
    std::printf("visible=%d\n", ::IsWindowVisible(player) ? 1 : 0);
    std::printf("style=0x%08lx\nenabled=%d\niconic=%d\nforeground=%d\n",
                static_cast<unsigned long>(::GetWindowLongA(player, GWL_STYLE)), ::IsWindowEnabled(player) ? 1 : 0,
                ::IsIconic(player) ? 1 : 0, ::GetForegroundWindow() == player ? 1 : 0);
    const struct {
        int id;
        const char* name;
    } controls[] = {{1040, "video"}, {1041, "play"}, {1042, "pause"}, {1043, "stop"}, {1045, "add"},
                    {1046, "list"},  {1047, "prev"}, {1048, "next"},  {1049, "seek"}};
    for (const auto& c : controls) {
        HWND control = ::GetDlgItem(player, c.id);
        RECT rect = {};
        ::GetWindowRect(control, &rect);
        std::printf("%s.rect=%s\n%s.enabled=%d\n%s.visible=%d\n", c.name, RectText(rect).c_str(), c.name,
                    ::IsWindowEnabled(control) ? 1 : 0, c.name, ::IsWindowVisible(control) ? 1 : 0);
    }
    // The video area's text: the last notice it showed (a snapshot saved).
    char videoText[512] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutA(::GetDlgItem(player, 1040), WM_GETTEXT, sizeof videoText, reinterpret_cast<LPARAM>(videoText),
                          SMTO_ABORTIFHUNG, 2000, &copied);
    std::printf("video.text=%s\n", videoText);
    HWND seek = ::GetDlgItem(player, 1049);
    std::printf("seek.pos=%d\nseek.max=%d\n", static_cast<int>(::SendMessageA(seek, TBM_GETPOS, 0, 0)),
                static_cast<int>(::SendMessageA(seek, TBM_GETRANGEMAX, 0, 0)));
    HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    RECT thumb = {}, channel = {};
    SendWithRemoteRect(process, seek, TBM_GETTHUMBRECT, 0, &thumb);
    ::MapWindowPoints(seek, nullptr, reinterpret_cast<POINT*>(&thumb), 2);
    SendWithRemoteRect(process, seek, TBM_GETCHANNELRECT, 0, &channel);
    ::MapWindowPoints(seek, nullptr, reinterpret_cast<POINT*>(&channel), 2);
    std::printf("seek.thumb=%s\nseek.channel=%s\n", RectText(thumb).c_str(), RectText(channel).c_str());

    HWND list = ::GetDlgItem(player, 1046);
    const int rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    std::printf("list.rows=%d\nlist.bkcolor=0x%06lx\n", rows,
                static_cast<unsigned long>(::SendMessageA(list, LVM_GETBKCOLOR, 0, 0)));
    for (int row = 0; row < rows; ++row) {
        const UINT selected = static_cast<UINT>(::SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_SELECTED));
        std::printf("row%d=%s|%s|%d\n", row, RemoteItemText(list, process, row, 0).c_str(),
                    RemoteItemText(list, process, row, 1).c_str(), selected ? 1 : 0);
        RECT rowRect = {LVIR_BOUNDS, 0, 0, 0};
        SendWithRemoteRect(process, list, LVM_GETITEMRECT, static_cast<WPARAM>(row), &rowRect);
        ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rowRect), 2);
        std::printf("row%d.rect=%s\n", row, RectText(rowRect).c_str());
    }
    if (process)
        ::CloseHandle(process);
    return 0;
}

// Samples the running player every `intervalMs` for at most `durationMs`, one
// line per sample: milliseconds since the start, the seek bar's position,
// whether Play and Stop are enabled, and the screen colour inside the video
// picture (the average of a 5 x 5 square a little above the area's centre).
// Ends early when the window goes away.
int Watch(int intervalMs, int durationMs)
{
    const DWORD start = ::GetTickCount();
    HDC screen = ::GetDC(nullptr);
    for (;;) {
        const DWORD now = ::GetTickCount() - start;
        HWND player = FindPlayer();
        if (!player || now > static_cast<DWORD>(durationMs))
            break;
        HWND video = ::GetDlgItem(player, 1040);
        RECT rect = {};
        ::GetWindowRect(video, &rect);
        const int x = (rect.left + rect.right) / 2;
        const int y = rect.top + (rect.bottom - rect.top) * 2 / 5;
        int sum[3] = {0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const COLORREF colour = ::GetPixel(screen, x + dx, y + dy);
                sum[0] += GetRValue(colour);
                sum[1] += GetGValue(colour);
                sum[2] += GetBValue(colour);
            }
        }
        std::printf("t=%lu pos=%d play=%d stop=%d colour=%d,%d,%d\n", now,
                    static_cast<int>(::SendMessageA(::GetDlgItem(player, 1049), TBM_GETPOS, 0, 0)),
                    ::IsWindowEnabled(::GetDlgItem(player, 1041)) ? 1 : 0,
                    ::IsWindowEnabled(::GetDlgItem(player, 1043)) ? 1 : 0, sum[0] / 25, sum[1] / 25, sum[2] / 25);
        std::fflush(stdout);
        ::Sleep(static_cast<DWORD>(intervalMs));
    }
    ::ReleaseDC(nullptr, screen);
    return 0;
}

// What the player process holds, as Windows' own process information tells
// it: open handles and the working set (bytes).
int Process()
{
    HWND player = FindPlayer();
    DWORD pid = 0;
    if (player)
        ::GetWindowThreadProcessId(player, &pid);
    HANDLE process = pid ? ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid) : nullptr;
    if (!process) {
        std::printf("found=0\n");
        return 1;
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(process, &memory, sizeof memory);
    ProcessHandles held;
    CountProcessHandles(pid, held);  // 0 handles when the table cannot be read
    const unsigned long handles = held.total;
    const std::map<int, int>& byType = held.byType;
    std::printf("found=1\npid=%lu\nhandles=%lu\nworking_set=%llu\npeak_working_set=%llu\nhandle_types=", pid, handles,
                static_cast<unsigned long long>(memory.WorkingSetSize),
                static_cast<unsigned long long>(memory.PeakWorkingSetSize));
    for (const auto& type : byType)
        std::printf("%d:%d,", type.first, type.second);
    std::printf("\n");
    ::CloseHandle(process);
    return 0;
}

BOOL CALLBACK PrintWindow(HWND hwnd, LPARAM)
{
    if (!::IsWindowVisible(hwnd))
        return TRUE;
    char title[256] = {}, className[128] = {};
    ::GetWindowTextA(hwnd, title, sizeof title);
    ::GetClassNameA(hwnd, className, sizeof className);
    RECT rect;
    ::GetWindowRect(hwnd, &rect);
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    char ownerTitle[256] = {};
    if (owner)
        ::GetWindowTextA(owner, ownerTitle, sizeof ownerTitle);
    // The static text of a message box, when there is one.
    char text[2048] = {};
    if (HWND label = ::GetDlgItem(hwnd, 0xFFFF))
        ::GetWindowTextA(label, text, sizeof text);
    if (std::string(className) == TOOLTIPS_CLASSA)  // a tooltip: the text it shows
        lstrcpynA(text, RemoteTooltipText(hwnd).c_str(), sizeof text);
    for (char& c : text) {  // one window per line
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    std::printf("window=%s|%s|%s|%s|%s\n", className, title, RectText(rect).c_str(), ownerTitle, text);
    return TRUE;
}

BOOL CALLBACK PrintControl(HWND hwnd, LPARAM)
{
    // The text as the control holds it, in UTF-8: a text outside the
    // system's code page is not turned into question marks here.
    wchar_t wide[512] = {};
    ::GetWindowTextW(hwnd, wide, 512);
    char text[1536] = {}, className[128] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    ::GetClassNameA(hwnd, className, sizeof className);
    RECT rect;
    ::GetWindowRect(hwnd, &rect);
    std::printf("control=%d|%s|%s|%s|%d|%d\n", ::GetDlgCtrlID(hwnd), className, text, RectText(rect).c_str(),
                ::IsWindowVisible(hwnd) ? 1 : 0, ::GetFocus() == hwnd ? 1 : 0);
    return TRUE;
}

// A dialog's frame, client origin and controls, found by its title; the
// focus is read through the dialog's thread input.
int Controls(const char* title)
{
    // "Clipdeck": the owned one, the About box, not the player.
    HWND dialog = std::strcmp(title, "Clipdeck") == 0 ? FindClipdeck(true) : ::FindWindowA(nullptr, title);
    if (!dialog) {
        std::printf("found=0\n");
        return 1;
    }
    RECT window;
    ::GetWindowRect(dialog, &window);
    POINT origin = {0, 0};
    ::ClientToScreen(dialog, &origin);
    RECT client;
    ::GetClientRect(dialog, &client);
    char owner[256] = {};
    if (HWND ownerWindow = ::GetWindow(dialog, GW_OWNER))
        ::GetWindowTextA(ownerWindow, owner, sizeof owner);
    std::printf("found=1\nwindow=%s\nclient_origin=%ld,%ld\nclient_size=%ld,%ld\nowner=%s\n",
                RectText(window).c_str(), origin.x, origin.y, client.right, client.bottom, owner);
    const DWORD thread = ::GetWindowThreadProcessId(dialog, nullptr);
    const bool attached = ::AttachThreadInput(::GetCurrentThreadId(), thread, TRUE) != FALSE;
    ::EnumChildWindows(dialog, PrintControl, 0);
    if (attached)
        ::AttachThreadInput(::GetCurrentThreadId(), thread, FALSE);
    return 0;
}

BOOL CALLBACK CloseDialog(HWND hwnd, LPARAM)
{
    char className[64] = {};
    ::GetClassNameA(hwnd, className, sizeof className);
    char title[256] = {};
    ::GetWindowTextA(hwnd, title, sizeof title);
    if (::IsWindowVisible(hwnd) && std::string(className) == "#32770" && std::string(title) != "Clipdeck")
        ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

int Launch(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::string commandLine = std::string("\"") + argv[2] + "\"";
    if (const char* raw = std::getenv("CLIPDECK_RAW_ARGS")) {
        commandLine += " ";
        commandLine += raw;
    } else {
        for (int i = 3; i < argc; ++i)
            commandLine += std::string(" ") + argv[i];
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string desktopName;
    if (const char* name = std::getenv("CLIPDECK_DESKTOP")) {
        desktopName = name;
        startup.lpDesktop = &desktopName[0];
    }
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const DWORD started = ::GetTickCount();
    // The wall-clock moment of the start, for measurements from outside
    // (FILETIME counts 100 ns from 1601; the Unix epoch is 1970).
    if (const char* log = std::getenv("CLIPDECK_LAUNCH_LOG")) {
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        if (FILE* file = std::fopen(log, "w")) {
            std::fprintf(file, "started=%.3f\n", (ticks - 116444736000000000ULL) / 1e7);
            std::fclose(file);
        }
    }
    // Arguments with letters outside the code page come as the hex digits of
    // their UTF-8 bytes (an environment of any locale carries those) and are
    // started through the wide call, whose command line keeps them.
    BOOL startedOk = FALSE;
    if (const char* hex = std::getenv("CLIPDECK_RAW_ARGS_UTF8HEX")) {
        std::string utf8 = std::string("\"") + argv[2] + "\" ";
        for (const char* p = hex; p[0] && p[1]; p += 2)
            utf8 += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        std::wstring wide(utf8.size() + 1, L'\0');
        const int made = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                                               static_cast<int>(wide.size()));
        wide.resize(static_cast<std::size_t>(made > 0 ? made : 0));
        wide.push_back(L'\0');
        STARTUPINFOW wideStartup = {};
        wideStartup.cb = sizeof wideStartup;
        std::wstring wideDesktop;
        if (!desktopName.empty()) {
            wideDesktop.assign(desktopName.begin(), desktopName.end());
            wideStartup.lpDesktop = &wideDesktop[0];
        }
        startedOk = ::CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &wideStartup,
                                   &process);
    } else {
        startedOk = ::CreateProcessA(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process);
    }
    if (!startedOk) {
        std::printf("launch failed %lu\n", ::GetLastError());
        return 3;
    }
    std::printf("pid=%lu\n", process.dwProcessId);
    std::fflush(stdout);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    std::printf("exit=%lu\nelapsed_ms=%lu\n", code, ::GetTickCount() - started);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return 0;
}

// A movie whose second s is one flat colour kSecondColours[s % 8] with a
// SecondTone(s) sine on both the picture and the sound side.
int Movie(int argc, char** argv, bool frameMarks)
{
    if (argc < 4)
        return 2;
    const char* path = argv[2];
    const int seconds = std::atoi(argv[3]);
    const int width = argc > 5 ? std::atoi(argv[4]) : 96;
    const int height = argc > 5 ? std::atoi(argv[5]) : 64;
    const int fps = argc > 6 ? std::atoi(argv[6]) : 10;
    // Packed as the header holds it: byte 0 seconds, byte 1 minutes, bytes 2-3 hours.
    const int packed = seconds % 60 | (seconds / 60 % 60) << 8 | (seconds / 3600) << 16;
    const int lengthField = argc > 7 ? std::atoi(argv[7]) : packed;
    const int rate = argc > 8 ? std::atoi(argv[8]) : 22050;
    AmvEncParam param = {};
    param.inputSampleRate = rate;
    param.inputChannels = 1;
    param.bitsPerSample = 16;
    param.outputSampleRate = rate;
    param.width = width;
    param.height = height;
    param.framesPerSecond = fps;
    param.movieLength = lengthField;
    AmvEncState state;
    AmvEncoderInit(&param, &state);
    std::vector<uint8_t> header(AMV_HEADER_BYTES);
    AmvHeaderEncoder(nullptr, header.data());
    const size_t image = static_cast<size_t>(width) * height * 3;
    std::vector<uint8_t> pictures(image * fps);
    std::vector<int16_t> sound(rate);
    std::vector<uint8_t> chunks(static_cast<size_t>(AmvMaxEncoderOutput(width, height, fps, rate)));
    FILE* file = std::fopen(path, "wb");
    bool ok = file && std::fwrite(header.data(), 1, header.size(), file) == header.size();
    double phase = 0;
    for (int second = 0; ok && second < seconds; ++second) {
        const uint8_t* rgb = kSecondColours[second % 8];
        for (size_t i = 0; i < image * fps; i += 3) {
            pictures[i] = rgb[2];
            pictures[i + 1] = rgb[1];
            pictures[i + 2] = rgb[0];
            // Rows top first: the lower half tells the picture within its second.
            const size_t row = i % image / (static_cast<size_t>(width) * 3);
            if (frameMarks && row >= static_cast<size_t>(height) / 2)
                std::memset(&pictures[i], FrameGrey(static_cast<int>(i / image)), 3);
        }
        const double step = 2 * 3.14159265358979 * SecondTone(second) / rate;
        for (int i = 0; i < rate; ++i, phase += step)
            sound[i] = static_cast<int16_t>(9000.0 * std::sin(phase));
        AmvEncInput input = {};
        input.sound = sound.data();
        input.pictureCount = fps;
        input.pictures = pictures.data();
        const int32_t bytes = AmvEncoder(&input, chunks.data(), &state);
        ok = bytes > 0 && std::fwrite(chunks.data(), 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
    }
    AmvEncoderClose(&state);
    if (file && std::fclose(file) != 0)
        ok = false;
    std::printf("%s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

bool g_handOffArrived = false;

LRESULT CALLBACK VanishingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 14) {
        g_handOffArrived = true;
        // Gone before answering, as a player whose window is being destroyed.
        ::DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_DESTROY)
        ::PostQuitMessage(0);
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// Shows a top-level window titled and marked as the player's until a second start sends it
// the hand-off message (or 60 s pass); prints "vanished" when the message
// made it go, "timeout" otherwise.
int VanishingPlayer()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = VanishingWindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ClipdeckVanishingPlayer";
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
    if (!::RegisterClassA(&windowClass))
        return 1;
    HWND window = ::CreateWindowA(windowClass.lpszClassName, "Clipdeck", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 100,
                                  300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window)
        return 1;
    ::SetPropA(window, "Clipdeck.PlayerWindow", reinterpret_cast<HANDLE>(1));  // the player's mark
    ::SetTimer(window, 1, 60000, nullptr);
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == window) {
            ::DestroyWindow(window);
            continue;
        }
        ::DispatchMessageA(&msg);
    }
    std::printf("%s\n", g_handOffArrived ? "vanished" : "timeout");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Windows are looked for on the virtual desktop the player runs on.
    if (const char* desktopName = std::getenv("CLIPDECK_DESKTOP")) {
        if (HDESK desktop = ::OpenDesktopA(desktopName, 0, FALSE, GENERIC_ALL))
            ::SetThreadDesktop(desktop);
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "launch")
        return Launch(argc, argv);
    if (command == "state")
        return State();
    if (command == "count") {
        // The playlist's row count alone: asks the player for nothing else.
        HWND player = FindPlayer();
        if (!player)
            return 1;
        std::printf("list.rows=%d\n", static_cast<int>(::SendMessageA(::GetDlgItem(player, 1046), LVM_GETITEMCOUNT, 0, 0)));
        return 0;
    }
    if (command == "windows")
        return ::EnumWindows(PrintWindow, 0) ? 0 : 1;
    if (command == "controls" && argc >= 3)
        return Controls(argv[2]);
    if (command == "close-others")
        return ::EnumWindows(CloseDialog, 0) ? 0 : 1;
    if (command == "post" && argc >= 5) {
        HWND player = FindPlayer();
        return player && ::PostMessageA(player, static_cast<UINT>(std::strtoul(argv[2], nullptr, 0)),
                                        std::strtoull(argv[3], nullptr, 0), std::strtoll(argv[4], nullptr, 0))
                   ? 0
                   : 1;
    }
    if (command == "movie")
        return Movie(argc, argv, false);
    if (command == "frames-movie")
        return Movie(argc, argv, true);
    if (command == "process")
        return Process();
    if (command == "vanishing-player")
        return VanishingPlayer();
    if (command == "watch" && argc >= 4)
        return Watch(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: player_probe launch|state|windows|close-others|post|movie|watch|process|vanishing-player ...\n");
    return 2;
}
