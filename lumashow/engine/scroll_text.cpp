/*
 * Scrolls a line of text by copying a moving strip from an off-screen picture of it. SetText lays
 * out the text and resets the strip, Step changes only the strip's numbers, and Draw copies it to
 * the window. The off-screen picture uses the same coordinates as the window, so the box's top
 * serves as both source and destination row.
 */
#include "engine/scroll_text.h"

#include "framework/gdi.h"

#include <algorithm>

void CScrollText::SetText(const RECT& box, const std::string& text, HDC dc)
{
    m_text = text;
    m_scratchDrawn = false;
    m_boxLeft = m_textLeft = box.left;
    m_boxTop = m_textTop = box.top;
    m_boxRight = m_textRight = box.right;
    m_boxBottom = m_textBottom = box.bottom;
    // Stays zero without a dc, leaving only the margins added below as the text's size.
    SIZE extent = {0, 0};
    if (dc)
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    m_textRight = m_boxLeft + extent.cx + 10;
    m_textBottom = m_boxTop + extent.cy + 2;
    m_visibleWidth = kStepPixels;
    m_destinationX = m_boxRight;
    m_sourceX = m_boxLeft;
    // Starts set and is never cleared, so a short title scrolls as well.
    if (extent.cx > m_boxRight - m_boxLeft)
        m_scrolling = true;
}

void CScrollText::Draw(HDC dc, HFONT font)
{
    if (m_textRight <= 0 || m_textBottom <= 0 || m_visibleWidth <= 0)
        return;
    // The text is drawn once into the scratch surface, which is kept until
    // the text, its place or the font change; each draw copies the strip.
    bool fresh = false;
    CDC scratch(m_scratch.Prepare(dc, m_textRight, m_textBottom, font, &fresh));
    if (!scratch.GetSafeHdc())
        return;
    if (fresh || !m_scratchDrawn) {
        scratch.FillSolidRect(RECT{0, 0, m_textRight, m_textBottom}, RGB(0, 0, 0));
        scratch.SetBkMode(TRANSPARENT);
        scratch.SetTextColor(RGB(0, 255, 0));
        scratch.TextOut(m_textLeft + 1, m_textTop + 1, m_text);
        m_scratchDrawn = true;
    }
    BitBlt(dc, m_destinationX, m_boxTop, m_visibleWidth, m_boxBottom - m_boxTop, scratch, m_sourceX, m_boxTop, SRCCOPY);
}

void CScrollText::Step()
{
    if (!m_scrolling)
        return;
    const int boxWidth = m_boxRight - m_boxLeft;
    // First phase: the strip's left edge moves from the box's right side to its left while the
    // strip widens, still showing the start of the text.
    if (m_destinationX > m_boxLeft) {
        m_destinationX = std::max(m_destinationX - kStepPixels, m_boxLeft);
        m_visibleWidth = std::min(m_visibleWidth + kStepPixels, boxWidth);
        return;
    }
    // Second phase: the source moves through the text instead. For a box from 100 to 200 and a
    // text right edge of 260, the width begins to shrink at source 165, reaches 0 at 260, and the
    // next step restarts the run.
    m_sourceX += kStepPixels;
    m_visibleWidth = std::min(boxWidth, m_textRight - m_sourceX);
    if (m_sourceX > m_textRight) {
        m_sourceX = m_textLeft;
        m_destinationX = m_boxRight;
        m_visibleWidth = kStepPixels;
    }
}
