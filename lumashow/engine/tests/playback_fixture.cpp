#include "playback_fixture.h"

#include "playback_ids.h"
#include "vidpack.h"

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

} // namespace

void PictureColour(int second, int frame, uint8_t bgr[3])
{
    bgr[0] = static_cast<uint8_t>(16 + 8 * (second % 28));
    bgr[1] = static_cast<uint8_t>(16 + 9 * (frame % 25));
    bgr[2] = 128;
}

bool NameOfColour(const uint8_t bgr[3], int* second, int* frame)
{
    const int s = static_cast<int>(std::lround((bgr[0] - 16) / 8.0));
    const int f = static_cast<int>(std::lround((bgr[1] - 16) / 9.0));
    if (s < 0 || f < 0 || std::abs(bgr[2] - 128) > 4)
        return false;
    if (std::abs(bgr[0] - (16 + 8 * s)) > 3 || std::abs(bgr[1] - (16 + 9 * f)) > 3)
        return false;
    *second = s;
    *frame = f;
    return true;
}

bool MakeMovie(const std::string& path, const MovieSpec& spec)
{
    AmvEncParam param = {};
    param.inputSampleRate = spec.sampleRate;
    param.inputChannels = 1;
    param.bitsPerSample = 16;
    param.outputSampleRate = spec.sampleRate;
    param.width = spec.width;
    param.height = spec.height;
    param.framesPerSecond = spec.framesPerSecond;
    param.movieLength = spec.seconds;   // seconds in byte 0 (movies under a minute)
    AmvEncState state;
    AmvEncoderInit(&param, &state);
    std::vector<uint8_t> header(AMV_HEADER_BYTES);
    AmvHeaderEncoder(nullptr, header.data());
    const size_t image = static_cast<size_t>(spec.width) * spec.height * 3;
    std::vector<uint8_t> pictures(image * spec.framesPerSecond);
    std::vector<int16_t> sound(static_cast<size_t>(spec.sampleRate));
    std::vector<uint8_t> chunks(static_cast<size_t>(
        AmvMaxEncoderOutput(spec.width, spec.height, spec.framesPerSecond, spec.sampleRate)));
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(header.data(), 1, header.size(), file) == header.size();
    for (int second = 0; ok && second < spec.seconds; ++second) {
        for (int frame = 0; frame < spec.framesPerSecond; ++frame) {
            uint8_t bgr[3];
            if (spec.solid)
                std::copy(kSolidBgr, kSolidBgr + 3, bgr);
            else
                PictureColour(second, frame, bgr);
            uint8_t* picture = pictures.data() + image * frame;
            for (size_t i = 0; i < image; ++i)
                picture[i] = bgr[i % 3];
        }
        for (int i = 0; i < spec.sampleRate; ++i)
            sound[static_cast<size_t>(i)] =
                static_cast<int16_t>(6000.0 * std::sin(2 * 3.14159265 * 440.0 * i / spec.sampleRate));
        AmvEncInput input = {};
        input.sound = sound.data();
        input.pictureCount = spec.framesPerSecond;
        input.pictures = pictures.data();
        const int32_t bytes = AmvEncoder(&input, chunks.data(), &state);
        ok = bytes > 0 && std::fwrite(chunks.data(), 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
    }
    AmvEncoderClose(&state);
    if (file && std::fclose(file) != 0)
        ok = false;
    return ok;
}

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
    static const DispatchTable table{CDialog::GetDispatchTable(), {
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
