// Skin pictures: loading a picture file into a bitmap of the screen's format,
// the blits every skinned window draws with, and window outlines from
// pictures with a transparent colour. Windows only.
#pragma once

#include "framework/gdi.h"

#include <windows.h>

// Older name of the framework's bitmap owner, with its older member names,
// kept while callers move over; new code writes CBitmap.
class CSkinBitmap : public CBitmap {
public:
    using CBitmap::CBitmap;
    HBITMAP Handle() const { return GetSafeHandle(); }
    bool IsEmpty() const { return IsNull(); }
    SIZE Size() const { return GetSize(); }
    void Delete() { DeleteObject(); }
};

// The largest picture file LoadPictureFile reads: skins are downloads, and a
// file is read whole, so its size is checked before any of it is.
constexpr long long kMaxPictureFileBytes = 64ll * 1024 * 1024;

// Background colour meaning "leave the new bitmap as created" for LoadPictureFile.
constexpr COLORREF kNoPictureBackground = CLR_INVALID;

// Reads path and renders it upright into a new bitmap compatible with the
// screen. BMP files are decoded by our own reader (skin/bmp_decode.h); any
// other format the platform's OLE picture decoder knows (ICO and more, and
// run-length BMP) goes through that decoder, first filling the bitmap with
// background unless it is kNoPictureBackground, so transparent parts of the
// picture keep that fill. Fills only an empty object: returns false and
// keeps the image when bitmap already holds one. False for a missing,
// unreadable, empty, malformed or undecodable file, a file larger than
// kMaxPictureFileBytes, a picture of more than kBmpMaxPixels pixels, or a
// failed render. The
// OLE decoder needs COM initialised on the calling thread.
bool LoadPictureFile(CBitmap& bitmap, const char* path, COLORREF background);

// True when LoadPictureFile would load path: for a caller that only needs to
// know the picture is there and decodes, without a bitmap of it.
bool CanLoadPictureFile(const char* path);

// While an object of this class lives, LoadPictureFile on the creating
// thread reads and decodes each file once: later loads of the same path
// (matched without regard to case) make their bitmap from what was decoded
// then. For a set-up that hands one picture to many controls; the pixels
// are let go with the object. An inner object on the same thread takes over
// until it goes.
class CPictureFileCache {
public:
    CPictureFileCache();
    ~CPictureFileCache();
    CPictureFileCache(const CPictureFileCache&) = delete;
    CPictureFileCache& operator=(const CPictureFileCache&) = delete;

private:
    friend class CPictureCacheAccess;
    struct Files;
    Files* m_files;
    CPictureFileCache* m_outer;  // the thread's cache before this one
};

// Copies source (the whole bitmap when null) to (x, y) of target. An empty
// bitmap draws nothing.
void DrawBitmapPart(HBITMAP bitmap, HDC target, int x, int y, const RECT* source = nullptr);

// Copies a block the size of rect from the bitmap's top-left corner into rect.
void DrawBitmapInRect(HBITMAP bitmap, HDC target, const RECT& rect);

// Masked copy of width x height pixels from (sourceX, sourceY) of source to
// (x, y) of target; target pixels stay untouched wherever the source pixel
// equals transparent. palette (optional) is selected and realised for the
// target and the temporary first. Leaves target's background colour white
// and its text colour black.
void DrawTransparent(HDC target, int x, int y, int width, int height, HBITMAP source, int sourceX, int sourceY,
                     COLORREF transparent, HPALETTE palette = nullptr);

// Copies source of bitmap to (x, y): through DrawTransparent when
// useTransparency is set, else through DrawBitmapPart.
void DrawBitmapPartKeyed(HBITMAP bitmap, HDC target, int x, int y, const RECT& source, COLORREF transparent,
                         bool useTransparency);

// A new region (the caller deletes it) of every pixel of bitmap whose colour
// differs from transparent, in the bitmap's coordinates. Bitmaps of 8, 16, 24
// and 32 bits per pixel; the bitmap must not be selected into a device
// context. Null when the bitmap cannot be read.
HRGN RegionFromBitmap(HBITMAP bitmap, COLORREF transparent);
