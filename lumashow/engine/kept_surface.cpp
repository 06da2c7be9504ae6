/*
 * Builds the DC and bitmap on first use or after a size change, and otherwise hands back the same
 * DC. Release also cleans up when building fails halfway.
 */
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
        m_dc = std::make_unique<CMemoryDC>(compatibleWith);
        if (!m_dc->GetSafeHdc() || !m_bitmap.CreateCompatibleBitmap(compatibleWith, width, height)) {
            Release();
            return nullptr;
        }
        m_useBitmap = std::make_unique<CSelectObject>(*m_dc, m_bitmap);
        m_width = width;
        m_height = height;
        if (fresh)
            *fresh = true;
    }
    // The test of m_useFont matters on a new surface: a null font equals the cleared m_font, yet
    // still has to be selected.
    if (!m_useFont || font != m_font) {
        m_useFont.reset();  // the DC's own font back before the next goes in
        m_useFont = std::make_unique<CSelectObject>(*m_dc, font ? static_cast<HGDIOBJ>(font)
                                                                : ::GetStockObject(SYSTEM_FONT));
        m_font = font;
        if (fresh)
            *fresh = true;
    }
    return m_dc->GetSafeHdc();
}

void CKeptSurface::Release()
{
    // GDI does not delete a bitmap that is still selected into a DC, so the selections go first.
    m_useFont.reset();
    m_useBitmap.reset();
    m_bitmap.DeleteObject();
    m_dc.reset();
    m_font = nullptr;
    m_width = m_height = 0;
}
