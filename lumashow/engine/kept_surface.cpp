#include "engine/kept_surface.h"

HDC CKeptSurface::Prepare(HDC compatibleWith, int width, int height, HFONT font, bool* fresh)
{
    if (fresh)
        *fresh = false;
    if (width <= 0 || height <= 0)
        return nullptr;
    if (m_dc && (width != m_width || height != m_height))
        Release();
    if (!m_dc) {
        m_dc = ::CreateCompatibleDC(compatibleWith);
        m_bitmap = m_dc ? ::CreateCompatibleBitmap(compatibleWith, width, height) : nullptr;
        if (!m_bitmap) {
            Release();
            return nullptr;
        }
        m_previousBitmap = ::SelectObject(m_dc, m_bitmap);
        m_width = width;
        m_height = height;
        if (fresh)
            *fresh = true;
    }
    if (!m_fontSelected || font != m_font) {
        HGDIOBJ selected = font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(SYSTEM_FONT);
        HGDIOBJ previous = ::SelectObject(m_dc, selected);
        if (!m_fontSelected)
            m_previousFont = previous;
        m_font = font;
        m_fontSelected = true;
        if (fresh)
            *fresh = true;
    }
    return m_dc;
}

void CKeptSurface::Release()
{
    if (m_dc) {
        if (m_fontSelected && m_previousFont && m_previousFont != HGDI_ERROR)
            ::SelectObject(m_dc, m_previousFont);
        if (m_previousBitmap && m_previousBitmap != HGDI_ERROR)
            ::SelectObject(m_dc, m_previousBitmap);
        ::DeleteDC(m_dc);
    }
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_previousBitmap = m_previousFont = nullptr;
    m_font = nullptr;
    m_fontSelected = false;
    m_width = m_height = 0;
}
