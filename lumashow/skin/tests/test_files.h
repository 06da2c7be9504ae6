// Small picture and theme files for the skin tests, written to a private
// temporary folder that is removed afterwards.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Colour of pixel (x, y), y counted from the top, as 0x00BBGGRR.
using PixelFn = std::function<COLORREF(int x, int y)>;

// A 24-bit BMP file of width x height pixels.
bool WriteBmp24(const std::string& path, int width, int height, const PixelFn& pixel);
// A one-image 16 x 16 icon file: colour from pixel, transparent where
// transparent(x, y) is true (its AND mask bit set).
bool WriteIcon16(const std::string& path, const PixelFn& pixel, const std::function<bool(int, int)>& transparent);
bool WriteTextFile(const std::string& path, const std::string& text);

// A fresh folder under the temporary folder, removed with its files when the
// object goes; the path ends with a backslash.
class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

// Reads pixel (x, y) of a bitmap that is not selected anywhere.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y);

// The picture file as the platform's OLE picture decoder renders it into a
// new screen-compatible bitmap (the caller deletes it), on a black
// background; null when it does not decode. The reference our own BMP reader
// is held against. COM must be initialised.
HBITMAP RenderWithOle(const std::string& path);

// Empty when the two bitmaps (not selected anywhere) have the same size and
// pixels; otherwise where they first differ.
std::string BitmapDifference(HBITMAP actual, HBITMAP expected);
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
