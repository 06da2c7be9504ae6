// CScrollText: the video window's scrolling title. The text enters the box
// from the right and runs out at the left, 5 pixels per step (one step per
// 150 ms tick of the main window), then starts again. UI thread only.
#pragma once

#include "engine/kept_surface.h"

#include <windows.h>

#include <string>

class CScrollText {
public:
    static constexpr int kStepPixels = 5;

    // Places the text in box (client coordinates), measured in the font
    // selected into dc, and restarts the run from the box's right edge.
    void SetText(const RECT& box, const std::string& text, HDC dc);
    // Draws the visible strip into dc in green, using font.
    void Draw(HDC dc, HFONT font);
    // Moves the strip on by one step.
    void Step();

    // Queries (layout and tests).
    const std::string& GetText() const { return m_text; }
    RECT GetBox() const { return {m_boxLeft, m_boxTop, m_boxRight, m_boxBottom}; }
    RECT GetTextRect() const { return {m_textLeft, m_textTop, m_textRight, m_textBottom}; }
    int GetDestinationX() const { return m_destinationX; }
    int GetSourceX() const { return m_sourceX; }
    int GetVisibleWidth() const { return m_visibleWidth; }
    bool IsScrolling() const { return m_scrolling; }

private:
    std::string m_text = "HELLO";
    int m_destinationX = 0;
    int m_sourceX = 0;
    int m_visibleWidth = 0;
    int m_boxLeft = 0, m_boxTop = 0, m_boxRight = 0, m_boxBottom = 0;
    int m_textLeft = 0, m_textTop = 0, m_textRight = 0, m_textBottom = 0;
    bool m_scrolling = true;
    CKeptSurface m_scratch;      // the whole text, drawn once
    bool m_scratchDrawn = false;  // the scratch holds the current text at its place
};
