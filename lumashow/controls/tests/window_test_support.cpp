/*
 * Registers OLE set-up for the whole test run, injects mouse input through SendInput, and copies
 * GDI pixels into memory so that tests can compare colours. Mouse helpers only queue input, so a
 * test has to pump messages before it looks at the result. A picture comes either from a window's
 * client area or from a paint callback. Both ways set the size first and then go through CopyFrom,
 * and the counting methods read the stored copy, not the live window.
 */
#include "window_test_support.h"

#include "framework/ole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// OLE (not only COM) on the test thread: the list's drag needs it.
class OleEnvironment : public ::testing::Environment {
public:
    // GoogleTest owns the registered environment and runs this before the first test. The
    // initializer stays alive until TearDown, after the last one.
    void SetUp() override
    {
        m_ole = std::make_unique<COleInitializer>();
        ASSERT_TRUE(m_ole->Succeeded());
    }
    void TearDown() override { m_ole.reset(); }

private:
    std::unique_ptr<COleInitializer> m_ole;
};
::testing::Environment* const g_ole = ::testing::AddGlobalTestEnvironment(new OleEnvironment);

void Send(INPUT input)
{
    input.type = INPUT_MOUSE;
    ::SendInput(1, &input, sizeof(input));
}

}  // namespace

void PumpPending()
{
    // Input handed to the system reaches the queue a moment later.
    PumpFor(100);
}

void MouseMoveTo(POINT screen)
{
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    // Absolute mouse coordinates span 0 to 65535 across the primary screen. Rounding up keeps the
    // system's conversion back from landing one pixel short: at width 1920, x = 100 gives 3414,
    // which maps back to 100, while 3413 would map to 99.
    input.mi.dx = (screen.x * 65536 + width - 1) / width;
    input.mi.dy = (screen.y * 65536 + height - 1) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    Send(input);
}

void MouseButton(DWORD downOrUpFlag)
{
    INPUT input{};
    input.mi.dwFlags = downOrUpFlag;
    Send(input);
}

void MouseClickAt(POINT screen, DWORD downFlag, DWORD upFlag, int clicks)
{
    MouseMoveTo(screen);
    for (int i = 0; i < clicks; ++i) {
        MouseButton(downFlag);
        MouseButton(upFlag);
    }
}

CWindowPixels::CWindowPixels(HWND hwnd)
{
    RECT client{};
    ::GetClientRect(hwnd, &client);
    m_width = client.right;
    m_height = client.bottom;
    HDC window = ::GetDC(hwnd);
    CopyFrom(window);
    ::ReleaseDC(hwnd, window);
}

CWindowPixels CWindowPixels::Drawn(int width, int height, const std::function<void(HDC)>& paint)
{
    CWindowPixels pixels;
    pixels.m_width = width;
    pixels.m_height = height;
    HDC screen = ::GetDC(nullptr);
    HDC canvas = ::CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = ::SelectObject(canvas, bitmap);
    const RECT all{0, 0, width, height};
    ::FillRect(canvas, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    paint(canvas);
    pixels.CopyFrom(canvas);
    ::SelectObject(canvas, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(canvas);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

void CWindowPixels::CopyFrom(HDC source)
{
    // The size members must be set before this call; they fix both the buffer and the area copied.
    m_pixels.assign(static_cast<size_t>(m_width) * m_height, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC memory = ::CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP section = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, section);
    ::BitBlt(memory, 0, 0, m_width, m_height, source, 0, 0, SRCCOPY);
    ::GdiFlush();
    // The bits belong to the section, so they are copied out before it is deleted. GDI may batch
    // the blit, hence the flush first. Rows of 32-bit pixels have no padding, so one run covers
    // the picture.
    std::copy_n(static_cast<const std::uint32_t*>(bits), m_pixels.size(), m_pixels.begin());
    ::SelectObject(memory, previous);
    ::DeleteObject(section);
    ::DeleteDC(memory);
}

COLORREF CWindowPixels::At(int x, int y) const
{
    // CLR_INVALID matches no real pixel colour, so a point outside the picture never compares
    // equal to one.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const std::uint32_t value = m_pixels[static_cast<size_t>(y) * m_width + x];
    // Swaps red and blue into COLORREF order and drops the top byte: 0x00112233 becomes
    // 0x00332211.
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

int CWindowPixels::Count(const RECT& rect, COLORREF colour) const
{
    int count = 0;
    for (int y = std::max<LONG>(rect.top, 0); y < std::min<LONG>(rect.bottom, m_height); ++y)
        for (int x = std::max<LONG>(rect.left, 0); x < std::min<LONG>(rect.right, m_width); ++x)
            count += At(x, y) == colour;
    return count;
}

int CWindowPixels::CountOther(const RECT& rect, COLORREF colour) const
{
    const LONG width = std::min<LONG>(rect.right, m_width) - std::max<LONG>(rect.left, 0);
    const LONG height = std::min<LONG>(rect.bottom, m_height) - std::max<LONG>(rect.top, 0);
    // Both sides are tested because two negative ones would multiply to a positive area.
    return width > 0 && height > 0 ? width * height - Count(rect, colour) : 0;
}

int CWindowPixels::RightmostOther(const RECT& rect, COLORREF colour) const
{
    // Columns are scanned from the right, so the first differing pixel settles the answer.
    for (int x = std::min<LONG>(rect.right, m_width) - 1; x >= std::max<LONG>(rect.left, 0); --x)
        for (int y = std::max<LONG>(rect.top, 0); y < std::min<LONG>(rect.bottom, m_height); ++y)
            if (At(x, y) != colour)
                return x;
    return -1;
}

bool CWindowPixels::Save(const char* path) const
{
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = m_width;
    info.biHeight = -m_height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    const DWORD bytes = static_cast<DWORD>(m_pixels.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + bytes;
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    std::fwrite(&file, sizeof(file), 1, out);
    std::fwrite(&info, sizeof(info), 1, out);
    // No alpha: viewers would take the bytes GDI leaves there for transparency.
    std::vector<std::uint32_t> opaque(m_pixels);
    for (std::uint32_t& pixel : opaque)
        pixel &= 0x00FFFFFF;
    std::fwrite(opaque.data(), 4, opaque.size(), out);
    return std::fclose(out) == 0;
}
