// CIconButton: the flat, owner-drawn push button of the About box and the
// movie property box. It shows an icon beside or above its caption, lights up
// (a thin 3-D border) while the mouse is over it, and can paint the piece of
// its parent that lies behind it instead of a face colour.
//
// Attaching it to a push button of a dialog template:
//   CIconButton m_ok;                                   // member of the dialog
//   m_ok.SubclassDlgItem(IDOK, m_hWnd);                 // in OnInitDialog (or BindControl)
//   m_ok.SetIcon(147);                                  // icon resource of the program
//   m_ok.SetWindowText("OK");
//   m_ok.SetTooltipText("OK");
//   m_ok.SetAlign(CIconButton::kIconAbove);
//   m_ok.SetDrawTransparent(true);                      // over a skinned background
// A default push button stays the dialog's default (Enter presses it). The
// parent receives BN_CLICKED as from any push button; a quick double click
// gives two clicks. The tooltip sees the mouse only when the message loop
// walks PreTranslateMessage (the framework's loops do).
#pragma once

#include "framework/controls.h"
#include "framework/gdi.h"

#include <memory>

class CIconButton : public CButton {
public:
    enum Align { kIconLeft = 0, kIconAbove = 1, kIconRight = 2 };
    // Results of SetAlign.
    static constexpr int kOk = 0;
    static constexpr int kInvalidAlign = 4;
    // Colour slots.
    enum Colour { kFaceHover = 0, kTextHover, kFaceRest, kTextRest, kFaceFocus, kTextFocus, kColourCount };
    static constexpr int kMaxTipWidth = 400;

    CIconButton();
    ~CIconButton() override;

    // Queries
    bool IsHovering() const { return m_hovering; }
    bool IsDefault() const { return m_isDefault; }
    bool IsCheckBox() const { return m_isCheckBox; }
    int GetAlign() const { return m_align; }
    // The tooltip control, once created (null handle before).
    const CToolTipCtrl& Tooltip() const { return m_tooltip; }

    // Operations
    // Loads the icons from the program's resources at their default size
    // (restId 0: no rest icon), releasing earlier ones, and repaints. The
    // rest icon shows while the button is neither pressed nor hovered.
    void SetIcon(UINT mainId, UINT restId = 0);
    // Null text: nothing happens. Otherwise one tool (id 1) over the button.
    void SetTooltipText(const char* text, bool activate = true);
    // kIconLeft, kIconAbove or kIconRight; anything else is refused with kInvalidAlign.
    int SetAlign(int align, bool repaint = true);
    // Transparent buttons paint a copy of what their parent shows behind
    // them, taken at the next paint.
    void SetDrawTransparent(bool transparent = true);
    // A cursor shown over the button (a cursor resource of the program; 0: the class cursor).
    void SetCursorResource(UINT cursorId);

    BOOL PreTranslateMessage(MSG* msg) override;
    // A left double click is a second press, so quick clicks are never lost.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    const DispatchTable* GetDispatchTable() const override;
    void PreSubclassWindow() override;

    // Painting
    virtual void DrawItem(DRAWITEMSTRUCT& item);

private:
    struct Icon {
        HICON handle = nullptr;
        int width = 0;
        int height = 0;
    };
    static Icon LoadIconResource(UINT id);
    static void ReleaseIcon(Icon& icon);
    void EnsureTooltip();
    void CancelHover();
    void DropBackground();
    void PaintBackground(HDC target, const RECT& rect);
    void DrawBorder(HDC target, const RECT& rect, bool pressed) const;
    void PlaceIconAndCaption(const RECT& client, bool hasCaption, const Icon& icon, bool shifted, RECT* iconRect,
                             RECT* captionArea) const;
    void DrawCaption(HDC target, RECT area, bool pressed, bool disabled) const;

    // Message handlers
    LRESULT OnSetCursor(WPARAM, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    void OnMouseMove(UINT keys, POINT point);
    LRESULT OnSysColorChange(WPARAM, LPARAM);
    bool OnClicked();
    LRESULT OnActivate(WPARAM wParam, LPARAM);
    LRESULT OnEnable(WPARAM wParam, LPARAM);
    LRESULT OnCancelMode(WPARAM, LPARAM);
    LRESULT OnGetDlgCode(WPARAM, LPARAM);
    bool OnCtlColor(WPARAM, LPARAM, LRESULT* result);
    LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    LRESULT OnSetCheck(WPARAM wParam, LPARAM);
    LRESULT OnGetCheck(WPARAM, LPARAM) { return m_check; }

    // Look and state
    bool m_flat = true;
    bool m_hovering = false;
    bool m_alwaysTrack = true;  // hover even while the top-level window is inactive
    bool m_transparent = false;
    bool m_drawBorder = true;
    bool m_drawFlatFocus = false;
    bool m_isDefault = false;
    bool m_isCheckBox = false;
    int m_check = BST_UNCHECKED;
    int m_align = kIconLeft;
    COLORREF m_colours[kColourCount];
    // Set by WM_CANCELMODE, which comes first when the button is disabled:
    // whether the keyboard focus was on the button then.
    bool m_focusedAtCancel = false;

    // Owned handles
    Icon m_mainIcon;
    Icon m_restIcon;
    HCURSOR m_cursor = nullptr;
    CToolTipCtrl m_tooltip;
    // The parent's pixels behind the button (transparent buttons), taken at
    // the first paint after it was dropped.
    CBitmap m_background;
};
