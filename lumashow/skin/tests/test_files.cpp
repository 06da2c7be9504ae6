/*
 * Builds small BMP, icon and text files in memory and writes them to disk, and reads GDI bitmaps
 * back for comparison. The picture writers append little-endian headers and padded bottom-up rows
 * to a byte vector, and each file writer ends in one shared function that stores the vector. On
 * the reading side, a file can be rendered through OLE into a bitmap, and two bitmaps are compared
 * after both are converted to the same top-down 32-bit layout. The temporary folder object creates
 * its directory on construction and empties and removes it on destruction, so files in it must be
 * closed by then.
 */
#include "test_files.h"

#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Low byte first, as BMP and ICO files require: 0x1234 is stored as 34 12. Bits above the low 16
// are dropped.
void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector skips fwrite, since its data pointer may be null, and still leaves an empty
    // file. The result is kept so that the file is closed even after a short write.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    return std::fclose(f) == 0 && ok;
}

void PutBgrRows(std::vector<std::uint8_t>& out, int width, int height, const PixelFn& pixel)
{
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 colour bytes and a stride of 16,
    // so one zero byte follows.
    const int stride = (width * 3 + 3) & ~3;
    for (int y = height - 1; y >= 0; --y) {  // bottom-up
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixel(x, y);
            out.push_back(GetBValue(c));
            out.push_back(GetGValue(c));
            out.push_back(GetRValue(c));
        }
        for (int pad = width * 3; pad < stride; ++pad)
            out.push_back(0);
    }
}

// Height is passed separately from the rows written because an icon's header states twice its
// picture height. The image size field may stay 0 for uncompressed data.
void PutInfoHeader(std::vector<std::uint8_t>& out, int width, int height, int bits)
{
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, 0);  // BI_RGB
    Put32(out, 0);
    Put32(out, 2835);  // 72 dpi, unused
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
}

}  // namespace

bool WriteBmp24(const std::string& path, int width, int height, const PixelFn& pixel)
{
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(stride * height);
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // Whole file size: a 2 x 2 picture has a stride of 8, so 16 image bytes and 70 in total.
    Put32(out, 14 + 40 + imageBytes);
    Put32(out, 0);
    Put32(out, 14 + 40);
    PutInfoHeader(out, width, height, 24);
    PutBgrRows(out, width, height, pixel);
    return WriteBytes(path, out);
}

bool WriteIcon16(const std::string& path, const PixelFn& pixel, const std::function<bool(int, int)>& transparent)
{
    const int size = 16;
    std::vector<std::uint8_t> image;
    PutInfoHeader(image, size, size * 2, 24);  // icon headers count XOR and AND rows
    // Where the mask bit is set, the colour is XORed with what lies beneath, so it must be black
    // to leave the background unchanged.
    PutBgrRows(image, size, size, [&](int x, int y) { return transparent(x, y) ? RGB(0, 0, 0) : pixel(x, y); });
    for (int y = size - 1; y >= 0; --y) {  // AND mask, 1 bit per pixel, rows of 4 bytes
        std::uint8_t row[4] = {};
        for (int x = 0; x < size; ++x) {
            if (transparent(x, y))
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        image.insert(image.end(), row, row + 4);
    }
    std::vector<std::uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);  // icon
    Put16(out, 1);  // one image
    out.push_back(size);
    out.push_back(size);
    out.push_back(0);  // no palette
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, static_cast<std::uint32_t>(image.size()));
    // The image starts right after the 6-byte file header and the single 16-byte directory entry.
    Put32(out, 6 + 16);
    out.insert(out.end(), image.begin(), image.end());
    return WriteBytes(path, out);
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    return WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

CTempFolder::CTempFolder()
{
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    static int counter = 0;
    char name[MAX_PATH + 64];
    // The process id separates concurrent test runs, and the counter separates folders within one
    // process.
    wsprintfA(name, "%sskintest_%lu_%d\\", base, GetCurrentProcessId(), ++counter);
    m_path = name;
    CreateDirectoryA(m_path.c_str(), nullptr);
}

CTempFolder::~CTempFolder()
{
    // Files and one level of sub-folders (the skin\xpstyle\ trees of the tests).
    std::function<void(const std::string&)> removeTree = [&](const std::string& folder) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    removeTree(folder + name + "\\");
                } else {
                    DeleteFileA((folder + name).c_str());
                }
            } while (FindNextFileA(find, &found));
            // The search handle must be closed before the folder is removed, because an open one
            // can keep the directory alive.
            FindClose(find);
        }
        // Works only on an empty directory, hence after the loop has deleted the contents.
        RemoveDirectoryA(folder.c_str());
    };
    removeTree(m_path);
}

COLORREF BitmapPixel(HBITMAP bitmap, int x, int y)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // A bitmap can be selected into only one device context at a time, so the old object is put
    // back before the context is deleted.
    HGDIOBJ old = SelectObject(memory, bitmap);
    const COLORREF c = GetPixel(memory, x, y);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return c;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    return WriteBytes(path, bytes);
}

HBITMAP RenderWithOle(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        data.insert(data.end(), chunk, chunk + got);
    std::fclose(f);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (!block || data.empty())
        return nullptr;
    std::copy(data.begin(), data.end(), static_cast<std::uint8_t*>(GlobalLock(block)));
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE gives the memory block to the stream, whose final release frees it. If creation fails,
    // the block is still ours to free.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    IPicture* picture = nullptr;
    const HRESULT decoded = OleLoadPicture(stream, static_cast<LONG>(data.size()), FALSE, IID_IPicture,
                                           reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(decoded) || !picture)
        return nullptr;
    OLE_XSIZE_HIMETRIC widthHimetric = 0;
    OLE_YSIZE_HIMETRIC heightHimetric = 0;
    picture->get_Width(&widthHimetric);
    picture->get_Height(&heightHimetric);
    HDC screen = GetDC(nullptr);
    // HIMETRIC units are 2540 to the inch. At 96 dpi, 16 pixels are stored as about 423 units, and
    // MulDiv rounds 15.99 back to 16.
    const int width = MulDiv(widthHimetric, GetDeviceCaps(screen, LOGPIXELSX), 2540);
    const int height = MulDiv(heightHimetric, GetDeviceCaps(screen, LOGPIXELSY), 2540);
    // Made from the screen context, because a new memory context holds a monochrome bitmap and
    // would yield a monochrome one.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, width, height};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const HRESULT rendered =
        picture->Render(memory, 0, 0, width, height, 0, heightHimetric, widthHimetric, -heightHimetric, nullptr);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    picture->Release();
    if (FAILED(rendered)) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

namespace {

// Returns an empty vector on failure, which callers must check before relying on the size.
std::vector<std::uint32_t> TopDownPixels(HBITMAP bitmap, SIZE* size)
{
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return {};
    *size = SIZE{info.bmWidth, info.bmHeight};
    BITMAPINFO layout{};
    layout.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    layout.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for the top row first, so index 0 is the top left pixel.
    layout.bmiHeader.biHeight = -info.bmHeight;
    layout.bmiHeader.biPlanes = 1;
    layout.bmiHeader.biBitCount = 32;
    layout.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &layout,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != info.bmHeight)
        return {};
    // The top byte of a 32-bit BI_RGB pixel carries no colour and may differ between equal
    // pictures.
    for (std::uint32_t& p : pixels)
        p &= 0x00FFFFFF;
    return pixels;
}

}  // namespace

std::string BitmapDifference(HBITMAP actual, HBITMAP expected)
{
    SIZE actualSize{}, expectedSize{};
    const std::vector<std::uint32_t> a = TopDownPixels(actual, &actualSize);
    const std::vector<std::uint32_t> e = TopDownPixels(expected, &expectedSize);
    char text[160];
    if (a.empty() || e.empty())
        return "a bitmap cannot be read";
    // Equal sizes also guarantee equally long vectors, which the loop below relies on when it
    // indexes both.
    if (actualSize.cx != expectedSize.cx || actualSize.cy != expectedSize.cy) {
        wsprintfA(text, "size %dx%d, expected %dx%d", actualSize.cx, actualSize.cy, expectedSize.cx, expectedSize.cy);
        return text;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != e[i]) {
            // Turns the index back into coordinates: at width 16, index 37 is pixel 5,2. Colours
            // print as RRGGBB.
            wsprintfA(text, "pixel %d,%d is %06x, expected %06x", static_cast<int>(i % actualSize.cx),
                      static_cast<int>(i / actualSize.cx), a[i], e[i]);
            return text;
        }
    }
    return std::string();
}
