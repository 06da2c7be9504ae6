// CSkinFrame: a window frame drawn from the skin's bitmaps. It hooks the
// window (CSubclassWnd), takes over every non-client message so that the
// platform never draws its own caption, borders or caption buttons, paints
// the caption band off screen, cuts the window's outline where the caption
// band is transparent, tiles the skin's background into the client area, and
// carries out hit testing, the caption buttons, moving, sizing, maximize to
// the work area, minimize, restore and the system menu itself.
//
// Installing on a dialog (UI thread, once, from OnInitDialog after
// CDialog::OnInitDialog(); the frame is a member of the dialog object so it
// lives as long as the window and is unhooked by the window's destruction):
//
//   class CAboutDlg : public CDialog {
//       ...
//       CSkinFrame m_skinFrame;
//   };
//   BOOL CAboutDlg::OnInitDialog()
//   {
//       CDialog::OnInitDialog();
//       const std::string folder = SkinFolder();
//       if (LoadSkinDescription(m_skinFrame.Description(), (folder + "theme.ini").c_str(),
//                               (folder + "Dialog-d.bmp").c_str()))
//           m_skinFrame.Install(this, false);        // true: size the window to the background
//       SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
//       ...
//   }
//
// What the window's template decides: WS_THICKFRAME makes the frame
// resizable (edges and corners size it, a caption double click maximizes),
// WS_MINIMIZEBOX and WS_MAXIMIZEBOX show the skin's minimize and maximize
// buttons (with a minimize box only, the minimize button takes the maximize
// button's place). Install removes WS_SYSMENU and both boxes from the style
// so that the platform draws no buttons of its own; the window keeps its
// system menu, which opens from the skin's icon and from a right click on
// the caption. A description that failed to load is never installed: the
// window keeps its platform frame.
//
// Maximize and restore are the skin's own (ShowWindow is not used for them):
// maximized, the window covers the work area, cannot be moved or sized, and
// IsSkinMaximized() tells; restore returns it to the saved rectangle.
#pragma once

#include <windows.h>

#include <string>

#include "framework/subclass_wnd.h"
#include "skin/frame_geometry.h"
#include "skin/skin_theme.h"

class CWnd;

class CSkinFrame : public CSubclassWnd {
public:
    // The skin's own window state.
    enum WindowState { kStateNormal = 0, kStateMaximized = 1, kStateMinimized = 2 };

    CSkinFrame() = default;
    ~CSkinFrame() override = default;  // the description deletes its bitmaps

    // Queries
    // Fill with LoadSkinDescription before Install.
    SkinDescription& Description() { return m_description; }
    const SkinDescription& Description() const { return m_description; }
    int WindowStateNow() const { return m_windowState; }
    bool IsSkinMaximized() const { return m_windowState == kStateMaximized; }
    bool IsActive() const { return m_active; }
    // Screen rectangle a restore from maximized returns to.
    RECT RestoreRect() const { return m_restoreRect; }
    int HoverCode() const { return m_hoverCode; }
    int PressedCode() const { return m_pressedCode; }
    // The hit-test code for a point relative to the window's outer top-left
    // corner, with the window's current size and state.
    int HitTestWindowPoint(int x, int y) const;
    // Where each caption button is shown now, in window coordinates (empty
    // when it is not shown).
    FrameArea CloseButtonPlace() const;
    FrameArea MinimizeButtonPlace() const;
    FrameArea MaximizeButtonPlace() const;

    // Operations
    // Hooks the window and takes its style flags; fitToBackground sizes the
    // window so that its client area holds the background bitmap exactly.
    // False (and nothing done) for a null window or an unloaded description.
    bool Install(CWnd* window, bool fitToBackground);
    // Repaints the whole frame now, through one off-screen caption band.
    void PaintFrame();
    // The window outline for a transparent skin: the caption band's
    // non-transparent pixels (active images) and everything below the band.
    // The caller owns the region.
    HRGN MakeWindowShape(int width, int height) const;
    void Maximize();
    void RestoreFromMaximized();
    void Minimize();
    void RestoreFromMinimized();
    // Shows the window's system menu at a screen point.
    void ShowSystemMenu(int screenX, int screenY);

    LRESULT OnHookedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    using Handler = LRESULT (CSkinFrame::*)(WPARAM, LPARAM);
    struct HookEntry {
        UINT message;
        Handler handler;
    };
    static const HookEntry kHookTable[];
    // Caption text smaller than this many pixels cannot be read.
    static constexpr int kLegibleTextHeight = 8;

    HWND Window() const;
    SIZE WindowSize() const;
    StripSkin Strip(const CBitmap& bitmap, int firstEnd, int secondEndStart) const;
    FrameLayout Layout(int width, int height) const;
    FrameHalf Half() const { return m_active ? FrameHalf::Active : FrameHalf::Inactive; }
    // The bitmap shown in the maximize slot: restore while maximized (when
    // the skin has one), else maximize.
    const CaptionButtonSkin& MaximizeSlotSkin() const;
    void ResetButtons();

    // Painting
    void DrawCaptionStrips(HDC band, int width, FrameHalf half) const;
    HRGN CaptionBandRegion(HBITMAP band, int width, int height) const;
    void DrawCaptionButtons(HDC band, int width) const;
    void DrawSmallIcon(HDC band) const;
    static HFONT CaptionFont(HDC band);
    void DrawCaptionText(HDC band, int width);
    void ApplyShape();

    // Message handlers
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnEraseBackground(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowWindow(WPARAM wParam, LPARAM lParam);
    LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnIgnored(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcLButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcRButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnNcRButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);

    SkinDescription m_description;
    // Caption text; fetched from the window by the first paint that finds it
    // empty, replaced when the window's text is set.
    std::string m_captionText;
    // Hit-test codes (0 = none) of the caption buttons' mouse state.
    int m_lastHoverCode = 0;
    int m_hoverCode = 0;
    int m_pressedCode = 0;
    // The caption button the left button went down on (0: none, or the
    // mouse has left the frame since): only a release on that same button
    // acts. Kept apart from m_pressedCode, which only picks the face.
    int m_buttonDownCode = 0;
    int m_windowState = kStateNormal;
    int m_stateBeforeMinimize = kStateNormal;
    RECT m_restoreRect{0, 0, 0, 0};  // screen coordinates
    // Style flags of the window when the skin was installed.
    bool m_resizable = false;
    bool m_minimizeBox = false;
    bool m_maximizeBox = false;
    bool m_active = false;
};
