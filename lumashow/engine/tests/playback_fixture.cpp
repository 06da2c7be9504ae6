#include "playback_fixture.h"

#include "playback_ids.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Ends the program when the tests hang, well before ctest's own limit.
struct Watchdog {
    Watchdog()
    {
        std::thread([] {
            Sleep(200 * 1000);
            std::fprintf(stderr, "playback_test: watchdog expired, ending the program\n");
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 99);
        }).detach();
    }
} g_watchdog;

}  // namespace

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (condition())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

void CRecordingVideoWnd::ShowFrame(int second, int frame)
{
    CVideoWnd::ShowFrame(second, frame);
    TickRecord record = {second, frame, GetShownSecond(), GetShownFrame(), -1, -1};
    const BITMAPINFOHEADER& format = GetPictureFormat();
    const size_t bytes = format.biSizeImage;
    if (bytes > 0 && format.biBitCount == 24) {
        std::vector<uint8_t> picture(bytes);
        if (CopyPicture(picture.data(), bytes)) {
            const size_t stride = (static_cast<size_t>(format.biWidth) * 3 + 3) / 4 * 4;
            const size_t centre = stride * static_cast<size_t>(std::abs(format.biHeight) / 2) +
                                  static_cast<size_t>(format.biWidth / 2) * 3;
            NameOfColour(picture.data() + centre, &record.pictureSecond, &record.pictureFrame);
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_ticks.push_back(record);
}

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
                                     }};
    return &table;
}

LRESULT CHostDialog::OnEngineMessage(WPARAM wParam, LPARAM lParam)
{
    HostMessage message = {CurrentMessage().message, wParam, lParam, std::string(), GetTickCount()};
    if (message.message == WM_USER + 3 && wParam == 1 && lParam == 1 && m_engine)
        message.currentFile = m_engine->GetCurrentFile();
    m_messages.push_back(message);
    return 0;
}

size_t CHostDialog::Count(UINT message, WPARAM wParam, LPARAM lParam) const
{
    size_t n = 0;
    for (const HostMessage& m : m_messages)
        if (m.message == message && (wParam == static_cast<WPARAM>(-1) || m.wParam == wParam) &&
            (lParam == -1 || m.lParam == lParam))
            ++n;
    return n;
}

bool CHostDialog::WaitPlaying(size_t n, DWORD timeoutMs)
{
    return PumpUntil([&] { return Count(WM_USER + 3, 1, 1) >= n; }, timeoutMs);
}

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
