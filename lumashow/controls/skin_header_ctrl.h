// CSkinHeaderCtrl: the playlist's column header, every item painted as the
// header-bar picture (bitmap resource 142 of the program, stretched) with
// white text in a font made from the system's menu font. Column sizing and
// cursors stay the platform header's own.
//
// Attach it to the header window a report-view list control creates; the
// playlist does this itself when it is bound (CPlaylistCtrl::PreSubclassWindow):
//   CSkinHeaderCtrl m_header;
//   m_header.SubclassWindow(list.GetHeaderCtrl());
// The program's resources must hold bitmap 142 (137 x 17, 24 bits); without
// it the items show the button-face colour and their frame only.
#pragma once

#include "framework/controls.h"
#include "framework/gdi.h"

// DT_LEFT, DT_RIGHT or DT_CENTER for a header item's or a list column's
// format (HDF_* and LVCFMT_* share their alignment values).
UINT ColumnTextAlignment(int format);

// The header font made from the system's menu font: its height, weight and
// slant in the screen's character set. A Western menu font (ANSI, default or
// symbol character set) gives way to Tahoma, or MS Sans Serif where Tahoma is
// not installed; a menu font of another script keeps its face, which has the
// glyphs.
LOGFONTA HeaderFontFrom(const LOGFONTA& menu, BYTE screenCharset, bool tahomaInstalled);

// Resource id of the header-bar picture.
constexpr UINT kHeaderPictureId = 142;

class CSkinHeaderCtrl : public CHeaderCtrl {
public:
    CSkinHeaderCtrl();

    // Queries
    HFONT GetHeaderFont() const { return m_font; }
    // The item under the mouse while no button is down, -1 when none.
    int GetHoverItem() const { return m_hoverItem; }
    bool IsPressed() const { return m_pressed; }

protected:
    const DispatchTable* GetDispatchTable() const override;

private:
    // Data. Colours are captured at construction: the header does not follow
    // later system colour changes.
    CFont m_font;
    COLORREF m_faceColour;
    COLORREF m_shadowColour;
    COLORREF m_highlightColour;
    COLORREF m_textColour;
    bool m_pressed = false;  // left button down on the header
    int m_hoverItem = -1;
    bool m_trackingLeave = false;

    // Painting
    void PaintItems(const CDC& dc, const RECT& client);
    // One item (or, with item -1, the pictured filler right of the last one).
    void DrawItemFace(const CDC& dc, const CBitmap& picture, RECT rect, int item, bool pressed);
    void DrawItemContents(const CDC& dc, RECT rect, int item);
    // The item under the cursor when the cursor lies on an item, else -1.
    int ItemUnderCursor() const;
    void RepaintNow();

    // Message handlers
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBackground(WPARAM, LPARAM);
    void OnLeftButtonDown(UINT keys, POINT point);
    void OnLeftButtonUp(UINT keys, POINT point);
    void OnMouseMove(UINT keys, POINT point);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    LRESULT OnCancelMode(WPARAM, LPARAM);
};
