/*
 * Gives the playback tests a video window and a host dialog that record what happens, and helpers
 * that judge the records. On each tick the window stores the picture the clock asked for, the one
 * it says it shows and the one named by the colour at the picture's centre; PictureToClock later
 * compares the three. The dialog stores the engine's messages in order of arrival, and Count,
 * WaitPlaying and LastPlayingFile search that list. The ticks are shared under m_lock. A watchdog
 * started before main bounds the whole run.
 */
#include "playback_fixture.h"

#include "playback_ids.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Ends the program when the tests hang, well before ctest's own limit.
struct Watchdog {
    // The thread is detached, so a run that finishes in time does not wait for the 200 seconds to
    // pass.
    Watchdog()
    {
        std::thread([] {
            Sleep(200 * 1000);
            std::fprintf(stderr, "playback_test: watchdog expired, ending the program\n");
            std::fflush(stderr);
            // Ends the process without running destructors, which could themselves wait for a hung
            // thread; the exit code is 99.
            TerminateProcess(GetCurrentProcess(), 99);
        }).detach();
    }
} g_watchdog;

}  // namespace

// The base class draws first, so the record describes the state after this tick. The picture's
// name stays -1, -1 when there is no 24-bit picture or it cannot be copied, and PictureToClock
// skips such ticks.
void CRecordingVideoWnd::ShowFrame(int second, int frame)
{
    CVideoWnd::ShowFrame(second, frame);
    TickRecord record = {
        second, frame, GetShownSecond(), GetShownFrame(), -1, -1, m_player ? m_player->GetPlayedBytes() : 0u};
    const BITMAPINFOHEADER& format = GetPictureFormat();
    const size_t bytes = format.biSizeImage;
    if (bytes > 0 && format.biBitCount == 24) {
        std::vector<uint8_t> picture(bytes);
        if (CopyPicture(picture.data(), bytes)) {
            // Rows of a 24-bit bitmap are padded to four bytes: 95 pixels are 285 bytes, stored as
            // 288.
            const size_t stride = (static_cast<size_t>(format.biWidth) * 3 + 3) / 4 * 4;
            // biHeight is negative for a bitmap stored top row first, hence abs. For 96x64 the
            // centre is at 32 * 288 + 48 * 3 = 9360.
            const size_t centre = stride * static_cast<size_t>(std::abs(format.biHeight) / 2) +
                                  static_cast<size_t>(format.biWidth / 2) * 3;
            NameOfColour(picture.data() + centre, &record.pictureSecond, &record.pictureFrame);
        }
    }
    // Held only for the append, so that drawing and copying the picture do not keep readers of the
    // ticks waiting.
    std::lock_guard<std::mutex> guard(m_lock);
    m_ticks.push_back(record);
}

// Returns a copy, which the caller can walk through while further ticks are added.
std::vector<TickRecord> CRecordingVideoWnd::Ticks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ticks;
}

size_t CRecordingVideoWnd::TickCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ticks.size();
}

void CRecordingVideoWnd::ClearTicks()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_ticks.clear();
}

CHostDialog::CHostDialog(const std::string& folder) : CDialog(IDD_PLAYBACK_HOST), m_video(folder)
{
    BindControl(IDC_HOST_VIDEO, m_video);
    BindControl(IDC_HOST_SLIDER, m_slider);
}

BOOL CHostDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

const DispatchTable* CHostDialog::GetDispatchTable() const
{
    // OnEngineMessage is reached through this table, so a message number not listed here is not
    // recorded and Count does not find it.
    static const DispatchTable table{CDialog::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 1),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 2),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 3),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 5),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 6),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 7),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 8),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 13),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 16),
                                         dispatch::Message<&CHostDialog::OnEngineMessage>(WM_USER + 17),
                                         dispatch::Message<&CHostDialog::OnTestCall>(WM_TEST_CALL),
                                     }};
    return &table;
}

LRESULT CHostDialog::OnEngineMessage(WPARAM wParam, LPARAM lParam)
{
    HostMessage message = {CurrentMessage().message, wParam, lParam, std::string(), GetTickCount()};
    // The file name is taken as the message arrives, because the engine may have gone on to
    // another file by the time a test looks.
    if (message.message == WM_USER + 3 && wParam == 1 && lParam == 1 && m_engine)
        message.currentFile = m_engine->GetCurrentFile();
    m_messages.push_back(message);
    return 0;
}

// Runs the test's callback inside a message handler, and so on the thread that owns the dialog.
LRESULT CHostDialog::OnTestCall(WPARAM, LPARAM)
{
    if (m_onTestCall)
        m_onTestCall();
    return 0;
}

// A wParam or lParam of -1 matches any value, so a message that really carries -1 cannot be
// counted on its own.
size_t CHostDialog::Count(UINT message, WPARAM wParam, LPARAM lParam) const
{
    size_t n = 0;
    for (const HostMessage& m : m_messages)
        if (m.message == message && (wParam == static_cast<WPARAM>(-1) || m.wParam == wParam) &&
            (lParam == -1 || m.lParam == lParam))
            ++n;
    return n;
}

// n is the total since the list began, not the number still to come: with two such messages
// already recorded, waiting for 2 is met at once and the next start needs 3.
bool CHostDialog::WaitPlaying(size_t n, DWORD timeoutMs)
{
    return PumpUntil([&] { return Count(WM_USER + 3, 1, 1) >= n; }, timeoutMs);
}

// Searches from the newest message back; empty if no playing message was recorded or none had an
// engine to ask.
std::string CHostDialog::LastPlayingFile() const
{
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it)
        if (it->message == WM_USER + 3 && it->wParam == 1 && it->lParam == 1)
            return it->currentFile;
    return std::string();
}

// Copies from the screen, not from the window, so anything lying over the window is in the result
// too. Pixels are 0xRRGGBB, top row first, and stay zero if the bitmap cannot be made.
std::vector<uint32_t> CaptureWindow(HWND window, int* width, int* height)
{
    RECT area;
    GetWindowRect(window, &area);
    *width = area.right - area.left;
    *height = area.bottom - area.top;
    std::vector<uint32_t> pixels(static_cast<size_t>(*width) * static_cast<size_t>(std::max(*height, 0)));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = *width;
    // A negative height puts the top row first, which the row numbers of LeftmostGreen rely on.
    info.bmiHeader.biHeight = -*height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP shot = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (shot && bits) {
        HGDIOBJ previous = SelectObject(memory, shot);
        BitBlt(memory, 0, 0, *width, *height, screen, area.left, area.top, SRCCOPY);
        // A bitmap still selected into a device context cannot be deleted, so the previous one
        // goes back first.
        SelectObject(memory, previous);
        // Rows of 32-bit pixels have no padding, so one index runs through them all. The mask
        // clears the unused top byte, which would spoil comparisons with plain colours.
        const uint32_t* source = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = source[i] & 0xFFFFFF;
    }
    if (shot)
        DeleteObject(shot);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Searches rows top up to but not including bottom, cut to the rows present, for pure green only;
// -1 if there is none.
int LeftmostGreen(const std::vector<uint32_t>& pixels, int width, int top, int bottom)
{
    int leftmost = -1;
    for (int y = std::max(top, 0); y < bottom && static_cast<size_t>(y + 1) * width <= pixels.size(); ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<size_t>(y) * width + x] == 0x00FF00u && (leftmost < 0 || x < leftmost))
                leftmost = x;
    return leftmost;
}

// A file that cannot be opened gives the same empty result as an empty one.
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

SyncHistogram PictureToClock(const std::vector<TickRecord>& ticks, int framesPerSecond)
{
    SyncHistogram histogram;
    for (const TickRecord& tick : ticks) {
        if (tick.pictureSecond < 0)
            continue;
        ++histogram.named;
        // The colours name seconds modulo 28, so shown second 30 must carry the name 2.
        EXPECT_EQ(tick.pictureSecond, tick.shownSecond % 28);
        EXPECT_EQ(tick.pictureFrame, tick.shownFrame);
        // Counted in pictures: at 10 per second, shown 5.0 against clock 4.9 is 10 + 0 - 9 = 1,
        // one ahead.
        const int difference =
            (tick.shownSecond - tick.clockSecond) * framesPerSecond + tick.shownFrame - tick.clockFrame;
        if (difference == -1)
            ++histogram.behind;
        else if (difference == 0)
            ++histogram.same;
        else if (difference == 1)
            ++histogram.ahead;
        else
            ++histogram.beyond;
    }
    return histogram;
}

void PrintSync(const char* what, const SyncHistogram& histogram)
{
    std::printf("[ measure  ] %s: picture minus clock per tick over %d ticks: -1: %d, 0: %d, +1: %d, further: %d\n",
                what, histogram.named, histogram.behind, histogram.same, histogram.ahead, histogram.beyond);
}

void ExpectClockOwnPicture(const SyncHistogram& histogram)
{
    // Without this check an empty histogram would pass, since 0 >= 0 holds below.
    EXPECT_GT(histogram.named, 0);
    // At least 95 percent, in whole numbers: 19 of 20 passes, 18 of 19 does not. The rest may be
    // one picture off, but no further.
    EXPECT_GE(histogram.same * 100, histogram.named * 95)
        << histogram.behind << " behind, " << histogram.same << " same, " << histogram.ahead << " ahead";
    EXPECT_EQ(histogram.beyond, 0);
}
