#include "skin/picture.h"

#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

#include "framework/handles.h"
#include "framework/system_library.h"
#include "skin/bmp_decode.h"
#include "skin/region_runs.h"

// ---------------------------------------------------------------------------
// Loading

namespace {

// The whole file, or nothing when it is empty, unreadable or not a file.
std::vector<std::uint8_t> ReadWholeFile(const char* path)
{
    CHandle file(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return {};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > kMaxPictureFileBytes)
        return {};
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size.QuadPart));
    DWORD total = 0;
    while (total < data.size()) {
        DWORD got = 0;
        if (!ReadFile(file, data.data() + total, static_cast<DWORD>(data.size() - total), &got, nullptr) || got == 0)
            break;
        total += got;
    }
    data.resize(total);
    return data;
}

// A new bitmap compatible with the screen holding the decoded pixels.
HBITMAP BitmapFromPixels(const BmpImage& image)
{
    CClientDC screen(nullptr);
    CBitmap bitmap;
    if (screen.GetSafeHdc() == nullptr || !bitmap.CreateCompatibleBitmap(screen, image.width, image.height))
        return nullptr;
    BITMAPINFO layout{};
    layout.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    layout.bmiHeader.biWidth = image.width;
    layout.bmiHeader.biHeight = -image.height;  // rows top-down, as decoded
    layout.bmiHeader.biPlanes = 1;
    layout.bmiHeader.biBitCount = 32;
    layout.bmiHeader.biCompression = BI_RGB;
    if (SetDIBits(screen, bitmap, 0, static_cast<UINT>(image.height), image.pixels.data(), &layout,
                  DIB_RGB_COLORS) != image.height)
        return nullptr;
    return bitmap.Detach();
}

// Renders picture upright into a new bitmap compatible with the screen.
HBITMAP RenderPicture(IPicture* picture, COLORREF background)
{
    OLE_XSIZE_HIMETRIC widthHimetric = 0;
    OLE_YSIZE_HIMETRIC heightHimetric = 0;
    if (FAILED(picture->get_Width(&widthHimetric)) || FAILED(picture->get_Height(&heightHimetric)))
        return nullptr;
    CClientDC screen(nullptr);
    if (screen.GetSafeHdc() == nullptr)
        return nullptr;
    // HIMETRIC is 0.01 mm: 2540 units to the inch.
    const int width = MulDiv(widthHimetric, GetDeviceCaps(screen, LOGPIXELSX), 2540);
    const int height = MulDiv(heightHimetric, GetDeviceCaps(screen, LOGPIXELSY), 2540);
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kBmpMaxPixels)
        return nullptr;
    CBitmap bitmap;
    CMemoryDC memory(screen);
    if (!bitmap.CreateCompatibleBitmap(screen, width, height) || memory.GetSafeHdc() == nullptr)
        return nullptr;
    {
        CSelectObject select(memory, bitmap);
        if (background != kNoPictureBackground)
            memory.FillSolidRect(RECT{0, 0, width, height}, background);
        // Source origin at the picture's top with a negative height: OLE
        // pictures are addressed bottom-up, so this draws them upright.
        if (FAILED(picture->Render(memory, 0, 0, width, height, 0, heightHimetric, widthHimetric, -heightHimetric,
                                   nullptr)))
            return nullptr;
    }
    return bitmap.Detach();
}

// Any other picture format (icons, and BMP compressions the plain reader
// leaves alone) through the platform's picture decoder, from a memory
// stream. Its library is loaded on the first such picture only.
HBITMAP DecodeWithPlatform(const std::vector<std::uint8_t>& data, COLORREF background)
{
    using OleLoadPictureFn = HRESULT(WINAPI*)(LPSTREAM, LONG, BOOL, REFIID, LPVOID*);
    static const auto oleLoadPicture = SystemProc<OleLoadPictureFn>("oleaut32.dll", "OleLoadPicture");
    if (oleLoadPicture == nullptr)
        return nullptr;
    CGlobalMemory block;
    if (!block.Allocate(static_cast<DWORD>(data.size())))
        return nullptr;
    void* memory = GlobalLock(block.Get());
    if (memory == nullptr)
        return nullptr;
    std::copy(data.begin(), data.end(), static_cast<std::uint8_t*>(memory));
    GlobalUnlock(block.Get());
    CComPtr<IStream> stream;
    // The stream owns the block from here and frees it when released.
    if (FAILED(CreateStreamOnHGlobal(block.Get(), TRUE, stream.Out())))
        return nullptr;
    block.Detach();
    CComPtr<IPicture> picture;
    const HRESULT decoded = oleLoadPicture(stream.Get(), static_cast<LONG>(data.size()), FALSE, IID_IPicture,
                                           reinterpret_cast<void**>(picture.Out()));
    stream.Reset();
    if (FAILED(decoded) || picture.Get() == nullptr)
        return nullptr;
    return RenderPicture(picture.Get(), background);
}

// What a file decoded to: the plain reader's pixels, or the file itself for
// the platform's decoder (or nothing).
struct DecodedFile {
    BmpStatus status = BmpStatus::Malformed;
    BmpImage image;                   // Decoded
    std::vector<std::uint8_t> bytes;  // NotBmp, Unsupported
};

std::shared_ptr<const DecodedFile> DecodeFile(const char* path)
{
    auto decoded = std::make_shared<DecodedFile>();
    std::vector<std::uint8_t> data = ReadWholeFile(path);
    if (data.empty())
        return decoded;
    decoded->status = DecodeBmp(data.data(), data.size(), decoded->image);
    if (decoded->status == BmpStatus::NotBmp || decoded->status == BmpStatus::Unsupported)
        decoded->bytes = std::move(data);
    return decoded;
}

thread_local CPictureFileCache* t_pictureCache = nullptr;

}  // namespace

struct CPictureFileCache::Files {
    std::map<std::string, std::shared_ptr<const DecodedFile>> byPath;  // lower-case path
};

CPictureFileCache::CPictureFileCache() : m_files(new Files), m_outer(t_pictureCache)
{
    t_pictureCache = this;
}

CPictureFileCache::~CPictureFileCache()
{
    t_pictureCache = m_outer;
    delete m_files;
}

// The thread's cache, when there is one, holds what each path decoded to.
class CPictureCacheAccess {
public:
    static std::shared_ptr<const DecodedFile> Decode(const char* path)
    {
        if (!t_pictureCache)
            return DecodeFile(path);
        std::string key(path);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        auto& cached = t_pictureCache->m_files->byPath[key];
        if (!cached)
            cached = DecodeFile(path);
        return cached;
    }
};

bool LoadPictureFile(CBitmap& bitmap, const char* path, COLORREF background)
{
    if (!bitmap.IsNull() || path == nullptr || path[0] == '\0')
        return false;
    const std::shared_ptr<const DecodedFile> decoded = CPictureCacheAccess::Decode(path);
    HBITMAP made = nullptr;
    switch (decoded->status) {
    case BmpStatus::Decoded:
        // The picture covers the whole bitmap: no background shows.
        made = BitmapFromPixels(decoded->image);
        break;
    case BmpStatus::NotBmp:
    case BmpStatus::Unsupported:
        made = DecodeWithPlatform(decoded->bytes, background);
        break;
    case BmpStatus::Malformed:
        break;
    }
    if (made == nullptr)
        return false;
    bitmap.Attach(made);
    return true;
}

bool CanLoadPictureFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::shared_ptr<const DecodedFile> decoded = CPictureCacheAccess::Decode(path);
    if (decoded->status == BmpStatus::Decoded)
        return true;
    CBitmap probe;
    return LoadPictureFile(probe, path, 0);
}

// ---------------------------------------------------------------------------
// Blits

void DrawBitmapPart(HBITMAP bitmap, HDC target, int x, int y, const RECT* source)
{
    if (bitmap == nullptr || target == nullptr)
        return;
    RECT block{};
    if (source) {
        block = *source;
    } else {
        BITMAP info{};
        if (GetObjectA(bitmap, sizeof(info), &info) == 0)
            return;
        block = RECT{0, 0, info.bmWidth, info.bmHeight};
    }
    CMemoryDC memory(target);
    CSelectObject select(memory, bitmap);
    BitBlt(target, x, y, block.right - block.left, block.bottom - block.top, memory, block.left, block.top, SRCCOPY);
}

void DrawBitmapInRect(HBITMAP bitmap, HDC target, const RECT& rect)
{
    if (bitmap == nullptr || target == nullptr)
        return;
    CMemoryDC memory(target);
    CSelectObject select(memory, bitmap);
    BitBlt(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, SRCCOPY);
}

void DrawTransparent(HDC target, int x, int y, int width, int height, HBITMAP source, int sourceX, int sourceY,
                     COLORREF transparent, HPALETTE palette)
{
    if (target == nullptr || source == nullptr || width <= 0 || height <= 0)
        return;
    CMemoryDC sourceDC(target);
    CMemoryDC colourDC(target);
    CMemoryDC maskDC(target);
    CBitmap colour;
    CBitmap mask(CreateBitmap(width, height, 1, 1, nullptr));
    if (!colour.CreateCompatibleBitmap(target, width, height) || !sourceDC.GetSafeHdc() || !colourDC.GetSafeHdc() ||
        !maskDC.GetSafeHdc() || mask.IsNull())
        return;
    CSelectObject selectSource(sourceDC, source);
    CSelectObject selectColour(colourDC, colour);
    CSelectObject selectMask(maskDC, mask);
    const bool usePalette = palette && CDC(target).UsesPalette();
    CSelectPalette targetPalette(target, usePalette ? palette : nullptr);
    CSelectPalette colourPalette(colourDC, usePalette ? palette : nullptr);

    // 1. The block into a temporary of its own.
    BitBlt(colourDC, 0, 0, width, height, sourceDC, sourceX, sourceY, SRCCOPY);
    // 2. Colour to mono copies set bits exactly where the pixel equals the
    //    background colour.
    SetBkColor(colourDC, transparent);
    BitBlt(maskDC, 0, 0, width, height, colourDC, 0, 0, SRCCOPY);
    // 3. Mono to colour maps set bits to the background colour and clear bits
    //    to the text colour: transparent pixels of the temporary turn black.
    SetBkColor(colourDC, RGB(0, 0, 0));
    SetTextColor(colourDC, RGB(255, 255, 255));
    BitBlt(colourDC, 0, 0, width, height, maskDC, 0, 0, SRCAND);
    // 4. Clear the opaque area of the target, then paint the opaque pixels in.
    SetBkColor(target, RGB(255, 255, 255));
    SetTextColor(target, RGB(0, 0, 0));
    BitBlt(target, x, y, width, height, maskDC, 0, 0, SRCAND);
    BitBlt(target, x, y, width, height, colourDC, 0, 0, SRCPAINT);
}

void DrawBitmapPartKeyed(HBITMAP bitmap, HDC target, int x, int y, const RECT& source, COLORREF transparent,
                         bool useTransparency)
{
    if (useTransparency) {
        DrawTransparent(target, x, y, source.right - source.left, source.bottom - source.top, bitmap, source.left,
                        source.top, transparent);
    } else {
        DrawBitmapPart(bitmap, target, x, y, &source);
    }
}

// ---------------------------------------------------------------------------
// Regions

namespace {

// BITMAPINFO with room for a 256-entry colour table (or the three masks of a
// 16-bit layout).
struct DibInfo {
    BITMAPINFOHEADER header;
    DWORD colours[256];
};

HRGN RegionFromRuns(const std::vector<PixelRun>& runs)
{
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(runs.size());
    header->nRgnSize = 0;
    SetRectEmpty(&header->rcBound);
    auto* rects = reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER));
    for (std::size_t i = 0; i < runs.size(); ++i)
        rects[i] = RECT{runs[i].left, runs[i].top, runs[i].right, runs[i].bottom};
    HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    if (region == nullptr && runs.empty())
        region = CreateRectRgn(0, 0, 0, 0);
    return region;
}

}  // namespace

HRGN RegionFromBitmap(HBITMAP bitmap, COLORREF transparent)
{
    if (bitmap == nullptr)
        return nullptr;
    CInfoDC info;
    if (info.GetSafeHdc() == nullptr)
        return nullptr;
    DibInfo layout{};
    layout.header.biSize = sizeof(BITMAPINFOHEADER);
    // Bit count 0: the platform fills in the bitmap's own layout.
    if (GetDIBits(info, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&layout), DIB_RGB_COLORS) == 0)
        return nullptr;
    const int width = layout.header.biWidth;
    const int height = layout.header.biHeight < 0 ? -layout.header.biHeight : layout.header.biHeight;
    const int depth = layout.header.biBitCount;
    if (width <= 0 || height <= 0)
        return nullptr;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return nullptr;

    DibInfo fetch{};
    fetch.header.biSize = sizeof(BITMAPINFOHEADER);
    fetch.header.biWidth = width;
    fetch.header.biHeight = height;  // positive: rows bottom-up
    fetch.header.biPlanes = 1;
    fetch.header.biBitCount = static_cast<WORD>(depth);
    fetch.header.biCompression = BI_RGB;
    if (depth == 16) {
        // Ask for 5-6-5 explicitly: the plain 16-bit layout would be 5-5-5 and
        // never match a 5-6-5 key.
        fetch.header.biCompression = BI_BITFIELDS;
        fetch.colours[0] = 0xF800;
        fetch.colours[1] = 0x07E0;
        fetch.colours[2] = 0x001F;
    }
    std::vector<std::uint8_t> bits(DibRowBytes(width, depth) * static_cast<std::size_t>(height));
    if (GetDIBits(info, bitmap, 0, static_cast<UINT>(height), bits.data(), reinterpret_cast<BITMAPINFO*>(&fetch),
                  DIB_RGB_COLORS) == 0)
        return nullptr;
    std::uint32_t table[256] = {};
    if (depth == 8) {
        for (int i = 0; i < 256; ++i)
            table[i] = fetch.colours[i] & 0x00FFFFFF;
    }
    const std::uint32_t key = TransparentKeyForDepth(transparent, depth);
    return RegionFromRuns(OpaqueRuns(bits.data(), width, height, depth, depth == 8 ? table : nullptr, key));
}
