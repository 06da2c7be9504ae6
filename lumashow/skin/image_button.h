// CImageButton: a transport button of the main window. An owner-drawn push
// button that shows one of four state pictures (normal, pressed, focused,
// disabled) with magenta as the transparent colour, takes the size of its
// picture and carries a tooltip.
//
// Attaching it to a dialog control (the control becomes owner-drawn):
//   CImageButton m_play;                                // member of the dialog
//   BindControl(1041, m_play);                          // in the constructor, or
//   m_play.SubclassDlgItem(1041, m_hWnd);               // in OnInitDialog
//   m_play.SetImages((skin + "play_normal_p.bmp").c_str(), (skin + "play_click_p.bmp").c_str(),
//                    (skin + "play_disable_p.bmp").c_str(), (skin + "dialog-p.bmp").c_str());
//   m_play.SetWindowText("");
//   m_play.SetTooltipText("Play");
// The parent receives BN_CLICKED as from any push button. The tooltip only
// sees the mouse when the message loop walks PreTranslateMessage (the
// framework's loops do).
#pragma once

#include "framework/controls.h"
#include "framework/gdi.h"
#include "skin/picture.h"

class CImageButton : public CButton {
public:
    // Slots of the state images.
    enum Image { kNormal = 0, kPressed = 1, kFocused = 2, kDisabled = 3, kImageCount = 4 };
    static constexpr COLORREF kTransparentColour = RGB(255, 0, 255);
    static constexpr UINT kTooltipDelayMs = 400;

    CImageButton();
    ~CImageButton() override;

    // Queries
    bool HasImages() const { return m_imagesReady; }
    // The tooltip control, once created (null handle before).
    const CToolTipCtrl& Tooltip() const { return m_tooltip; }

    // Operations
    // Loads the four pictures (the background one has to load but is not
    // drawn); true when all loaded and the state images were made. On failure
    // the state images stay as they were. The button takes the size of the
    // normal picture, its top-left corner staying where it is.
    bool SetImages(const char* normal, const char* pressed, const char* disabled, const char* background);
    // Null text: nothing happens. Otherwise one tool (id 1) over the button
    // shows `text`; `activate` switches the tooltip on or off.
    void SetTooltipText(const char* text, bool activate = true);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    const DispatchTable* GetDispatchTable() const override;
    void PreSubclassWindow() override;

    // Painting
    virtual void DrawItem(DRAWITEMSTRUCT& item);

private:
    void EnsureTooltip();
    void DrawImage(HDC target, Image image, int width, int height) const;

    // Message handlers
    LRESULT OnEraseBkgnd(WPARAM, LPARAM) { return 0; }

    CBitmap m_images[kImageCount];
    bool m_imagesReady = false;
    CFont m_font;
    CToolTipCtrl m_tooltip;
};
