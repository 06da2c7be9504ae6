// CKeptSurface: an off-screen drawing surface kept from one paint to the
// next: a memory DC with a bitmap of the asked size and a font selected. It
// is made again only when the size changes, and the font is selected again
// only when it changes. Making a DC and a bitmap and selecting a font for
// every picture costs more than drawing the picture (under Wine each of them
// goes to the server and to X). UI thread only.
//
//   bool fresh = false;
//   HDC dc = m_surface.Prepare(paint, width, height, font, &fresh);  // null: no surface
//   if (fresh) ... draw what only changes with the surface ...
#pragma once

#include "framework/gdi.h"

#include <windows.h>

#include <memory>

class CKeptSurface {
public:
    CKeptSurface() = default;
    ~CKeptSurface() { Release(); }
    CKeptSurface(const CKeptSurface&) = delete;
    CKeptSurface& operator=(const CKeptSurface&) = delete;

    // The surface's DC, compatible with `compatibleWith`, width x height,
    // with `font` (null: the DC's default font) selected; null when it cannot
    // be made. `fresh` (optional) becomes true when the bitmap or the font is
    // new, so that what was drawn before is gone or out of date.
    HDC Prepare(HDC compatibleWith, int width, int height, HFONT font, bool* fresh = nullptr);
    // Puts back what the DC held and deletes the DC and the bitmap.
    void Release();

private:
    // Released in reverse order: the selections put back first, then the
    // bitmap and the DC go.
    std::unique_ptr<CMemoryDC> m_dc;
    CBitmap m_bitmap;
    std::unique_ptr<CSelectObject> m_useBitmap;
    std::unique_ptr<CSelectObject> m_useFont;
    HFONT m_font = nullptr;  // the font selected now (null: the DC's default)
    int m_width = 0, m_height = 0;
};
