// CSkinSlider: the seek bar of the main window. A track bar that keeps all of
// its behaviour (range, position, keys, mouse, the WM_HSCROLL notifications
// to its parent; a press beside the thumb moves it to the point pressed and
// starts a drag there, instead of stepping a page) but paints itself from two skin pictures: the piece of the
// main window's background picture under the control and the thumb picture.
//
// Attaching it to the track bar of a dialog template:
//   CSkinSlider m_seek;                                  // member of the dialog
//   m_seek.SubclassDlgItem(1049, m_hWnd);                // in OnInitDialog (or BindControl)
//   ...move the control to its place first, then:
//   m_seek.SetSkin(SkinFolder());                        // "...\skin\xpstyle\"
//   m_seek.SetRange(0, lengthSeconds, true);             // any int range, above 32767 too
// The background piece is cut at the control's position when SetSkin runs,
// so call it again after moving the control. Positions in WM_HSCROLL's
// wParam are 16 bits wide: read GetPos() instead. COM must be initialised.
#pragma once

#include "framework/controls.h"
#include "skin/picture.h"

#include <string>

class CSkinSlider : public CSliderCtrl {
public:
    CSkinSlider() = default;
    ~CSkinSlider() override;

    // Queries
    bool HasSkin() const { return !m_background.IsNull() && !m_thumb.IsNull(); }
    // The rectangle the thumb picture is drawn into: the track bar's thumb
    // widened by 3 pixels to the right.
    RECT GetThumbPictureRect() const;

    // Operations
    // Takes the background piece from folder + "Dialog-p.bmp" and the thumb
    // from folder + "thumb-p.bmp" (folder ends with a backslash), replacing
    // the earlier ones. True when both loaded; otherwise the control keeps
    // the track bar's own look (a skin cut in half would show a black bar or
    // a thumb floating on nothing).
    bool SetSkin(const std::string& folder);

protected:
    const DispatchTable* GetDispatchTable() const override;

private:
    void PaintThumb(HDC target) const;
    void RepaintWhenThumbMoved();

    // Message handlers
    bool OnCustomDraw(NMCUSTOMDRAW& draw, LRESULT& result);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);

    CBitmap m_background;
    CBitmap m_thumb;
    // Where the thumb picture was drawn last (UI thread only).
    RECT m_drawnThumb{};
};
