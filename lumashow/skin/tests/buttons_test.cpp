// The skinned buttons and labels on a real dialog, driven and checked the way
// a user meets them: real mouse and keys through the X display, and
// screenshots checked pixel by pixel.
#include "button_resources.h"
#include "desktop_driver.h"
#include "test_files.h"

#include "framework/dialog.h"
#include "skin/icon_button.h"
#include "skin/image_button.h"
#include "skin/skin_label.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using desktop::Shot;

// This colour passes IsGreenish itself (160 against 40 and 90), so green pixels can be counted
// only on a button that fills its own face, as the OK button does.
constexpr COLORREF kParentColour = RGB(40, 160, 90);  // what the dialog paints behind its controls
constexpr COLORREF kNormalColour = RGB(200, 30, 30);
constexpr COLORREF kPressedColour = RGB(30, 170, 30);
constexpr COLORREF kDisabledColour = RGB(40, 40, 200);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
// Lies left of the dialog, whose left edge is put at x = 80, so no control is hovered while the
// mouse rests here.
constexpr POINT kParking{4, 740};  // a spot of bare desktop for the mouse

// The dialog under test: it binds the skinned controls to public members that the tests drive
// directly, paints a recognisable colour behind them and counts the clicks that arrive as
// commands.
class CButtonTestDialog : public CDialog {
public:
    CButtonTestDialog() : CDialog(IDD_BUTTON_TEST)
    {
        BindControl(IDC_IMAGE_BUTTON, m_image);
        BindControl(IDC_IMAGE_BARE, m_bare);
        BindControl(IDOK, m_ok);
        BindControl(IDC_ICON_EXIT, m_exit);
        BindControl(IDC_CHECK, m_check);
        BindControl(IDC_LABEL, m_label);
        BindControl(IDC_LABEL_BARE, m_bareLabel);
    }

    CImageButton m_image;
    CImageButton m_bare;
    CIconButton m_ok;
    CIconButton m_exit;
    CIconButton m_check;
    CSkinLabel m_label;
    CSkinLabel m_bareLabel;
    // Reading an id that was never clicked through operator[] gives 0, so the tests need not check
    // for an entry first.
    std::map<int, int> m_clicks;  // BN_CLICKED per control id (IDOK also from Enter)

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        // Static because the caller receives a pointer to it, which must stay valid after the
        // return. The base class's table is passed in along with this dialog's own entries.
        static const DispatchTable table{
            CDialog::GetDispatchTable(),
            {
                dispatch::Control<&CButtonTestDialog::OnImageClicked>(BN_CLICKED, IDC_IMAGE_BUTTON),
                dispatch::Control<&CButtonTestDialog::OnExitClicked>(BN_CLICKED, IDC_ICON_EXIT),
                dispatch::Control<&CButtonTestDialog::OnCheckClicked>(BN_CLICKED, IDC_CHECK),
                dispatch::Message<&CButtonTestDialog::OnEraseBkgnd>(WM_ERASEBKGND),
            }};
        return &table;
    }
    // Counts without calling the base handler, so that neither OK nor Enter sets off the base
    // class's handling on a dialog that later tests still need. OnCancel is empty for the same
    // reason.
    void OnOK() override { ++m_clicks[IDOK]; }
    void OnCancel() override {}

private:
    void OnImageClicked() { ++m_clicks[IDC_IMAGE_BUTTON]; }
    void OnExitClicked() { ++m_clicks[IDC_ICON_EXIT]; }
    void OnCheckClicked() { ++m_clicks[IDC_CHECK]; }
    // For this message wParam carries the device context to paint on, and a non-zero result tells
    // Windows that the background is done, so it is not erased again with the class brush.
    LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM)
    {
        CDC dc(reinterpret_cast<HDC>(wParam));
        dc.FillSolidRect(GetClientRect(), kParentColour);
        return TRUE;
    }
};

RECT ScreenRect(const CWnd& wnd)
{
    return wnd.GetWindowRect();
}

// InflateRect with negative amounts shrinks the rectangle on all four sides: a 24 x 20 picture
// inset by 3 leaves 18 x 14.
RECT Inset(RECT rect, int by)
{
    ::InflateRect(&rect, -by, -by);
    return rect;
}

// The margin of 40 over both other channels keeps greys out, whose channels are equal, and with
// them the button face, its borders and the embossed disabled icon.
bool IsGreenish(COLORREF c)
{
    return GetGValue(c) > GetRValue(c) + 40 && GetGValue(c) > GetBValue(c) + 40;
}

// Pictures for the tests, written once per program.
class CTestPictures {
public:
    CTestPictures()
    {
        // Faces of 24 x 20 with magenta corners, one colour per state.
        const auto face = [](COLORREF colour) {
            // The colour is captured by value, as the returned function is used after the call to
            // face has ended.
            return [colour](int x, int y) {
                // Four squares of 3 x 3 pixels, at columns 0-2 and 21-23 and rows 0-2 and 17-19.
                // Everything inside an inset of 3 therefore has the state's colour.
                const bool corner = (x < 3 || x >= 21) && (y < 3 || y >= 17);
                return corner ? kMagenta : colour;
            };
        };
        // The chain stops at the first picture that cannot be written. The result is kept rather
        // than reported here, and SetUp turns it into a test failure.
        m_written = WriteBmp24(m_files.File("normal.bmp"), 24, 20, face(kNormalColour)) &&
                    WriteBmp24(m_files.File("pressed.bmp"), 24, 20, face(kPressedColour)) &&
                    WriteBmp24(m_files.File("disabled.bmp"), 24, 20, face(kDisabledColour)) &&
                    // A picture of the whole dialog for the labels: every pixel tells where it is.
                    WriteBmp24(m_files.File("back.bmp"), 600, 400, Background) &&
                    WriteBmp24(m_files.File("other.bmp"), 600, 400, [](int, int) { return RGB(0, 0, 0); });
    }
    // Red repeats after 251 columns and green after 241 rows, so a smaller shift of the picture
    // changes its colours. Pixel (300, 250), for instance, is (49, 9, 128).
    static COLORREF Background(int x, int y) { return RGB(x % 251, y % 241, 128); }
    bool Written() const { return m_written; }
    std::string File(const std::string& name) const { return m_files.File(name); }

private:
    CTempFolder m_files;
    bool m_written = false;
};

// One dialog for all tests of a suite: showing and hiding a window under
// Wine costs a second or more, so each test only puts the controls back
// into their first state.
class ButtonsTest : public ::testing::Test {
protected:
    // Runs once for each suite that uses this fixture, so the tests of IconButtonTest, which
    // inherits it, get a dialog and pictures of their own through the same static pointers. Should
    // Create fail, the dialog object still exists and SetUp reports the missing window.
    static void SetUpTestSuite()
    {
        s_pictures = new CTestPictures;
        s_dialog = new CButtonTestDialog;
        if (s_dialog->Create(IDD_BUTTON_TEST)) {
            // The position is fixed so that the parking spot stays clear of the window; SWP_NOSIZE
            // makes the two zero sizes irrelevant.
            s_dialog->SetWindowPos(nullptr, 80, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            s_dialog->ShowWindow(SW_SHOW);
            ::SetForegroundWindow(*s_dialog);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dialog;
        delete s_pictures;
        // Cleared because the next suite fills the same pointers again.
        s_dialog = nullptr;
        s_pictures = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_pictures->Written());
        ASSERT_TRUE(s_dialog->IsWindow());
        // Earlier tests may leave buttons disabled. This has to come before the focus call below,
        // since a disabled window cannot take the keyboard focus.
        for (int id : {IDC_IMAGE_BUTTON, IDC_IMAGE_BARE, IDOK, IDC_ICON_EXIT, IDC_AFTER, IDC_CHECK})
            ::EnableWindow(s_dialog->GetDlgItem(id), TRUE);
        s_dialog->m_check.SetCheck(BST_UNCHECKED);
        s_dialog->m_clicks.clear();
        ::SetFocus(s_dialog->GetDlgItem(IDC_AFTER));
        desktop::MoveMouse(kParking);
        // Hover ends through messages, so they must be pumped before the buttons are at rest.
        // Without this, a test could start with the highlight of the one before it.
        desktop::PumpUntil([] { return !s_dialog->m_ok.IsHovering() && !s_dialog->m_exit.IsHovering(); }, 1000);
        desktop::PumpFor(50);
    }

    static COLORREF BackgroundPixel(int x, int y) { return CTestPictures::Background(x, y); }

    // The files go in as normal, pressed, disabled and background; the test of the failed load
    // passes its own list in the same order.
    bool SetTestImages(CImageButton& button)
    {
        return button.SetImages(s_pictures->File("normal.bmp").c_str(), s_pictures->File("pressed.bmp").c_str(),
                                s_pictures->File("disabled.bmp").c_str(), s_pictures->File("back.bmp").c_str());
    }

    // A screenshot of `wnd` once its centre pixel satisfies `ready`.
    Shot ShotWhenCentre(const CWnd& wnd, const std::function<bool(COLORREF)>& ready)
    {
        const RECT rect = ScreenRect(wnd);
        const POINT centre = desktop::CentreOf(rect);
        // At takes screen coordinates, which is why the centre of the window's screen rectangle
        // can be used directly, while Local counts from the top left corner of the shot.
        return desktop::CaptureWhen(rect, [&](const Shot& s) { return ready(s.At(centre.x, centre.y)); });
    }

    static CTestPictures* s_pictures;
    static CButtonTestDialog* s_dialog;
    // Bound anew for each test, as the framework constructs a fixture object per test. The suite's
    // set-up has run by then, so the pointer is set.
    CButtonTestDialog& m_dialog = *s_dialog;
};
CTestPictures* ButtonsTest::s_pictures = nullptr;
CButtonTestDialog* ButtonsTest::s_dialog = nullptr;

// ---------------------------------------------------------------------------
// CImageButton

TEST_F(ButtonsTest, ImageButtonTakesThePictureSizeAndShowsEachStateFace)
{
    // Noted before loading because the button may change its size to that of the picture but must
    // keep its top left corner.
    const RECT before = m_dialog.m_image.GetRectInParent();
    ASSERT_TRUE(SetTestImages(m_dialog.m_image));
    const RECT after = m_dialog.m_image.GetRectInParent();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, 24);
    EXPECT_EQ(after.bottom - after.top, 20);

    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const RECT rect = ScreenRect(m_dialog.m_image);
    const POINT centre = desktop::CentreOf(rect);
    // The steps build on each other and cannot be reordered: the press happens where the hover
    // step left the mouse, the release ends that press, and disabling comes last because a
    // disabled button takes no mouse input.
    struct Step {
        const char* state;
        std::function<void()> enter;
        COLORREF centreColour;
    };
    const Step steps[] = {
        {"normal", [] {}, kNormalColour},
        // The button has no face of its own under the mouse: the normal one stays.
        {"hover", [&] { desktop::MoveMouse(centre); }, kNormalColour},
        {"pressed", [&] { desktop::ButtonDown(centre); }, kPressedColour},
        // Released: focused and not pressed shows the normal face.
        {"released", [&] { desktop::ButtonUp(); }, kNormalColour},
        {"disabled", [&] { m_dialog.m_image.EnableWindow(false); }, kDisabledColour},
    };
    for (const Step& step : steps) {
        step.enter();
        // The repaint follows the input with some delay, so the shot waits for the expected
        // colour. The checks after it still decide, and they name the state that failed.
        const Shot shot = ShotWhenCentre(m_dialog.m_image, [&](COLORREF c) { return c == step.centreColour; });
        ASSERT_FALSE(shot.Empty()) << step.state;
        EXPECT_EQ(shot.At(centre.x, centre.y), step.centreColour) << step.state;
        // Magenta corners show the face colour; the rest of the picture is drawn whole.
        EXPECT_EQ(shot.Local(0, 0), face) << step.state;
        EXPECT_EQ(shot.Local(23, 19), face) << step.state;
        // The inset removes the magenta corners, and all 252 remaining pixels must have the
        // state's colour, so a shifted or clipped picture is noticed.
        EXPECT_EQ(shot.Count(Inset(rect, 3), [&](COLORREF c) { return c == step.centreColour; }), 18 * 14)
            << step.state;
    }
    // The pressed and released steps together form one click; hovering and disabling must add
    // none.
    EXPECT_EQ(m_dialog.m_clicks[IDC_IMAGE_BUTTON], 1);
}

TEST_F(ButtonsTest, ImageButtonClickSendsOneClickAndHoverShowsTheTooltip)
{
    ASSERT_TRUE(SetTestImages(m_dialog.m_image));
    m_dialog.m_image.SetTooltipText("Play");
    const POINT centre = desktop::CentreOf(ScreenRect(m_dialog.m_image));
    ASSERT_TRUE(desktop::MoveMouse(centre));
    // The tip comes after its 400 ms delay, while the mouse rests.
    const HWND tip = m_dialog.m_image.Tooltip().m_hWnd;
    // Fatal, because the visibility test below needs a real window handle.
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(desktop::PumpUntil([&] { return ::IsWindowVisible(tip) != FALSE; }, 3000));

    ASSERT_TRUE(desktop::Click(centre));
    EXPECT_TRUE(desktop::PumpUntil([&] { return m_dialog.m_clicks[IDC_IMAGE_BUTTON] > 0; }));
    // Keeps handling messages after the first click, so that an unwanted second one would have
    // arrived before the exact count is checked.
    desktop::PumpFor(300);
    EXPECT_EQ(m_dialog.m_clicks[IDC_IMAGE_BUTTON], 1);
}

TEST_F(ButtonsTest, ImageButtonWithoutPicturesIsAPlainFaceAndAFailedLoadKeepsTheOldOnes)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const RECT bare = ScreenRect(m_dialog.m_bare);
    const Shot shot = desktop::CaptureWhen(bare, [&](const Shot& s) { return s.Local(2, 2) == face; });
    // Every pixel has to be the plain face colour, which rules out a border, a caption or remains
    // of a picture.
    const int all = (bare.right - bare.left) * (bare.bottom - bare.top);
    EXPECT_EQ(shot.Count(bare, [&](COLORREF c) { return c == face; }), all);

    ASSERT_TRUE(SetTestImages(m_dialog.m_image));
    // The second file does not exist, while the first one does. The button must not end up with a
    // partly replaced set, so its disabled face is drawn afterwards to show that the earlier
    // pictures are in use.
    EXPECT_FALSE(m_dialog.m_image.SetImages(s_pictures->File("normal.bmp").c_str(), s_pictures->File("missing.bmp").c_str(),
                                            s_pictures->File("disabled.bmp").c_str(),
                                            s_pictures->File("back.bmp").c_str()));
    EXPECT_TRUE(m_dialog.m_image.HasImages());
    m_dialog.m_image.EnableWindow(false);
    // Serves only to wait for the repaint; the colour is checked on the fresh capture that
    // follows, at the middle of the 24 x 20 picture.
    ShotWhenCentre(m_dialog.m_image, [](COLORREF c) { return c == kDisabledColour; });
    const Shot after = desktop::Capture(ScreenRect(m_dialog.m_image));
    EXPECT_EQ(after.Local(12, 10), kDisabledColour);
}

TEST_F(ButtonsTest, ImageButtonTooltipKeepsOneToolWithTheNewestText)
{
    // Setting no text and then two texts must leave a single tool behind; adding a tool per call
    // would show up in the count.
    m_dialog.m_image.SetTooltipText(nullptr);
    m_dialog.m_image.SetTooltipText("Play");
    m_dialog.m_image.SetTooltipText("Pause");
    const CToolTipCtrl& tip = m_dialog.m_image.Tooltip();
    ASSERT_NE(tip.m_hWnd, nullptr);
    EXPECT_EQ(tip.GetToolCount(), 1);
    EXPECT_EQ(tip.GetToolText(m_dialog.m_image, 1), "Pause");
}

// ---------------------------------------------------------------------------
// CIconButton

class IconButtonTest : public ButtonsTest {
protected:
    void SetUp() override
    {
        ButtonsTest::SetUp();
        // Repeated for each test because the dialog is shared and the alignment test leaves the OK
        // button with its icon on the right.
        m_dialog.m_ok.SetIcon(IDI_OK);
        m_dialog.m_ok.SetAlign(CIconButton::kIconAbove);
        m_dialog.m_ok.SetTooltipText("OK");
        m_dialog.m_exit.SetIcon(IDI_EXIT);
        m_dialog.m_exit.SetAlign(CIconButton::kIconAbove);
        m_dialog.m_exit.SetDrawTransparent(true);
    }

    // The OK button's faces: what its corner pixels and its icon show.
    struct Face {
        // The two opposite corners are enough to tell the borders apart: both in the face colour
        // means flat, light then shadow means raised, and shadow then light means sunk.
        COLORREF topLeft;
        COLORREF bottomRight;
        int greenIconPixels;
    };
    // Waits until ready accepts the face and returns the face read from that same shot, so the
    // values a test checks are those the wait has judged and not those of a later repaint.
    Face OkFace(const std::function<bool(const Face&)>& ready)
    {
        const RECT rect = ScreenRect(m_dialog.m_ok);
        const auto read = [&](const Shot& s) {
            return Face{s.Local(0, 0), s.Local(s.Width() - 1, s.Height() - 1), s.Count(rect, IsGreenish)};
        };
        return read(desktop::CaptureWhen(rect, [&](const Shot& s) { return ready(read(s)); }));
    }
};

TEST_F(IconButtonTest, FacesAtRestHoveredPressedAndDisabled)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF light = ::GetSysColor(COLOR_BTNHILIGHT);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const POINT centre = desktop::CentreOf(ScreenRect(m_dialog.m_ok));

    // At rest: flat, no border, the green icon.
    Face rest = OkFace([&](const Face& f) { return f.greenIconPixels > 100 && f.topLeft == face; });
    EXPECT_EQ(rest.topLeft, face);
    EXPECT_EQ(rest.bottomRight, face);
    EXPECT_GT(rest.greenIconPixels, 100);

    // Hovered: a thin raised border.
    ASSERT_TRUE(desktop::MoveMouse(centre));
    Face hover = OkFace([&](const Face& f) { return f.topLeft == light; });
    EXPECT_TRUE(m_dialog.m_ok.IsHovering());
    EXPECT_EQ(hover.topLeft, light);
    EXPECT_EQ(hover.bottomRight, shadow);
    // The icon must neither move under the border nor be clipped by it, so the count has to equal
    // the one taken at rest.
    EXPECT_EQ(hover.greenIconPixels, rest.greenIconPixels);

    // Pressed: the border sinks.
    ASSERT_TRUE(desktop::ButtonDown(centre));
    Face pressed = OkFace([&](const Face& f) { return f.topLeft == shadow; });
    EXPECT_EQ(pressed.topLeft, shadow);
    EXPECT_EQ(pressed.bottomRight, light);
    ASSERT_TRUE(desktop::ButtonUp());
    EXPECT_TRUE(desktop::PumpUntil([&] { return m_dialog.m_clicks[IDOK] > 0; }));

    // Leaving ends the hover.
    ASSERT_TRUE(desktop::MoveMouse(kParking));
    Face left = OkFace([&](const Face& f) { return f.topLeft == face; });
    EXPECT_FALSE(m_dialog.m_ok.IsHovering());
    EXPECT_EQ(left.topLeft, face);

    // Disabled: the icon embossed in grey, nothing of its green left.
    m_dialog.m_ok.EnableWindow(false);
    Face disabled = OkFace([&](const Face& f) { return f.greenIconPixels == 0; });
    EXPECT_EQ(disabled.greenIconPixels, 0);
    const Shot shot = desktop::Capture(ScreenRect(m_dialog.m_ok));
    // Without green, the embossed icon must still be there, so a minimum of shadow-coloured pixels
    // is asked for; an empty face would pass the check above.
    EXPECT_GT(shot.Count(ScreenRect(m_dialog.m_ok), [&](COLORREF c) { return c == shadow; }), 20);
    // Still the one click from the press above: neither leaving the button nor disabling it may
    // count as another.
    EXPECT_EQ(m_dialog.m_clicks[IDOK], 1);
}

TEST_F(IconButtonTest, HoverEndsOnLeaveCancelModeFocusLossAndDisabling)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF light = ::GetSysColor(COLOR_BTNHILIGHT);
    const POINT centre = desktop::CentreOf(ScreenRect(m_dialog.m_ok));
    struct Way {
        const char* name;
        std::function<void()> end;
    };
    const Way ways[] = {
        {"mouse leaves", [] { desktop::MoveMouse(kParking); }},
        {"cancel mode", [&] { m_dialog.m_ok.SendMessage(WM_CANCELMODE); }},
        {"focus lost", [&] { ::SetFocus(m_dialog.GetDlgItem(IDC_EDIT)); }},
        {"disabled", [&] { m_dialog.m_ok.EnableWindow(false); }},
    };
    for (const Way& way : ways) {
        // Undoes what the previous way may have done. The button also needs the focus here, or the
        // focus-lost way would have nothing to take away.
        m_dialog.m_ok.EnableWindow(true);
        m_dialog.m_ok.SetFocus();
        // After cancel mode or a focus change the mouse is still over the button, so it has to
        // leave first for the next move to be a real entry that starts a hover.
        desktop::MoveMouse(kParking);
        desktop::PumpFor(50);
        ASSERT_TRUE(desktop::MoveMouse(centre)) << way.name;
        EXPECT_EQ(OkFace([&](const Face& f) { return f.topLeft == light; }).topLeft, light) << way.name;
        way.end();
        EXPECT_TRUE(desktop::PumpUntil([&] { return !m_dialog.m_ok.IsHovering(); })) << way.name;
        // The way that disables the button is checked through IsHovering alone; the flat face is
        // asked only of a button that is still enabled.
        if (m_dialog.m_ok.IsWindowEnabled()) {
            EXPECT_EQ(OkFace([&](const Face& f) { return f.topLeft == face; }).topLeft, face) << way.name;
        }
    }
}

TEST_F(IconButtonTest, TransparentButtonShowsItsParentBehindIt)
{
    const RECT exit = ScreenRect(m_dialog.m_exit);
    // Two pixels in from the corner the parent's own colour must show, and the same is checked
    // near the opposite corner. The default face colour there would mean that the button had
    // filled its background.
    const Shot shot = desktop::CaptureWhen(exit, [&](const Shot& s) { return s.Local(2, 2) == kParentColour; });
    EXPECT_EQ(shot.Local(2, 2), kParentColour);
    EXPECT_EQ(shot.Local(shot.Width() - 3, shot.Height() - 3), kParentColour);
    // Its red Exit icon sits above the caption.
    const auto reddish = [](COLORREF c) { return GetRValue(c) > GetGValue(c) + 60 && GetRValue(c) > GetBValue(c) + 60; };
    // The split is at row 35 (3 + 32): the rows above it must hold the red icon, and those from
    // there down no red at all.
    EXPECT_GT(shot.Count(RECT{exit.left, exit.top, exit.right, exit.top + 3 + 32}, reddish), 100);
    EXPECT_EQ(shot.Count(RECT{exit.left, exit.top + 3 + 32, exit.right, exit.bottom}, reddish), 0);
    // The other buttons fill their face.
    const Shot ok = desktop::Capture(ScreenRect(m_dialog.m_ok));
    EXPECT_EQ(ok.Local(2, 2), ::GetSysColor(COLOR_BTNFACE));
}

TEST_F(IconButtonTest, QuickDoubleClickGivesTwoClicks)
{
    const POINT centre = desktop::CentreOf(ScreenRect(m_dialog.m_exit));
    // Windows can deliver the second press of a quick pair as a double-click message instead of a
    // normal press. The button has to treat it as a press too, or a fast user would lose every
    // other click.
    ASSERT_TRUE(desktop::Click(centre, 2));
    EXPECT_TRUE(desktop::PumpUntil([&] { return m_dialog.m_clicks[IDC_ICON_EXIT] >= 2; }));
    desktop::PumpFor(300);
    EXPECT_EQ(m_dialog.m_clicks[IDC_ICON_EXIT], 2);
    EXPECT_EQ(::GetFocus(), m_dialog.m_exit.m_hWnd);  // a click gives the button the focus
}

TEST_F(IconButtonTest, DefaultButtonAnswersEnter)
{
    EXPECT_TRUE(m_dialog.m_ok.IsDefault());
    EXPECT_FALSE(m_dialog.m_exit.IsDefault());
    // Owner-drawn and default push button are values of the same type bits, so a button cannot
    // have both styles. An owner-drawn default button has to report its role through
    // WM_GETDLGCODE, which the dialog manager asks.
    EXPECT_TRUE(m_dialog.m_ok.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
    EXPECT_TRUE(m_dialog.m_exit.SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON);
    // The style stays owner-drawn whatever the dialog manager sets.
    EXPECT_EQ(m_dialog.m_ok.GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_OWNERDRAW));

    // Enter in the edit box presses the default button.
    RECT edit{};
    ::GetWindowRect(m_dialog.GetDlgItem(IDC_EDIT), &edit);
    ASSERT_TRUE(desktop::Click(desktop::CentreOf(edit)));
    // The key goes to whichever control has the focus, so it is sent only after the edit box has
    // it. Enter on a focused button would test something else.
    EXPECT_TRUE(desktop::PumpUntil([&] { return ::GetFocus() == m_dialog.GetDlgItem(IDC_EDIT); }));
    ASSERT_TRUE(desktop::Key("Return"));
    EXPECT_TRUE(desktop::PumpUntil([&] { return m_dialog.m_clicks[IDOK] > 0; }));
    EXPECT_EQ(m_dialog.m_clicks[IDOK], 1);
}

TEST_F(IconButtonTest, DisablingTheFocusedButtonMovesTheFocusOn)
{
    // A disabled window that kept the focus would leave the dialog without working keyboard input.
    // The focus is checked straight after the call, with no messages pumped, so it must move
    // within EnableWindow.
    m_dialog.m_exit.SetFocus();
    m_dialog.m_exit.EnableWindow(false);
    EXPECT_EQ(::GetFocus(), m_dialog.GetDlgItem(IDC_AFTER));

    // A button without the focus leaves the focus where it is.
    const HWND edit = m_dialog.GetDlgItem(IDC_EDIT);
    ::SetFocus(edit);
    m_dialog.m_ok.EnableWindow(false);
    EXPECT_EQ(::GetFocus(), edit);
}

TEST_F(IconButtonTest, AlignmentIsCheckedAndCheckBoxesTick)
{
    // A value outside the known alignments is refused with an error code and must leave the
    // setting made in SetUp untouched.
    EXPECT_EQ(m_dialog.m_ok.SetAlign(3), CIconButton::kInvalidAlign);
    EXPECT_EQ(m_dialog.m_ok.GetAlign(), CIconButton::kIconAbove);
    EXPECT_EQ(m_dialog.m_ok.SetAlign(CIconButton::kIconRight), CIconButton::kOk);

    ASSERT_TRUE(m_dialog.m_check.IsCheckBox());
    EXPECT_FALSE(m_dialog.m_ok.IsCheckBox());
    EXPECT_EQ(m_dialog.m_check.GetCheck(), BST_UNCHECKED);
    ASSERT_TRUE(desktop::Click(desktop::CentreOf(ScreenRect(m_dialog.m_check))));
    EXPECT_TRUE(desktop::PumpUntil([&] { return m_dialog.m_clicks[IDC_CHECK] > 0; }));
    // OnCheckClicked merely counts, so the tick must come from the button itself. An owner-drawn
    // button gets no automatic check state from Windows.
    EXPECT_EQ(m_dialog.m_check.GetCheck(), BST_CHECKED);
    m_dialog.m_check.SetCheck(BST_UNCHECKED);
    EXPECT_EQ(m_dialog.m_check.GetCheck(), BST_UNCHECKED);
    // A ticked check box is drawn pressed: its border sunk.
    m_dialog.m_check.SetCheck(BST_CHECKED);
    const RECT rect = ScreenRect(m_dialog.m_check);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const Shot shot = desktop::CaptureWhen(rect, [&](const Shot& s) { return s.Local(0, 0) == shadow; });
    EXPECT_EQ(shot.Local(0, 0), shadow);
}

// ---------------------------------------------------------------------------
// CSkinLabel

// Width in pixels of `text` in the dialog's font.
int TextWidth(const CWnd& dialog, const std::string& text)
{
    CClientDC dc(dialog);
    // A fresh device context measures with its default font, which would give a width unlike that
    // of the text drawn in the dialog's font.
    CSelectObject font(dc, dialog.GetFont());
    return dc.GetTextExtent(text).cx;
}

TEST_F(ButtonsTest, LabelPaintsItsPieceOfTheBackgroundAndItsOwnText)
{
    m_dialog.m_label.SetBackground(s_pictures->File("back.bmp").c_str(), true);
    // This picture is entirely black while the first has blue 128 everywhere, so had it replaced
    // the first one, every background pixel compared below would be wrong.
    m_dialog.m_label.SetBackground(s_pictures->File("other.bmp").c_str(), true);  // the first picture stays
    const std::string path = "C:\\movies\\holiday.amv";
    m_dialog.m_label.SetText(path);
    const RECT rect = ScreenRect(m_dialog.m_label);
    const RECT inParent = m_dialog.m_label.GetRectInParent();
    const auto text = [](COLORREF c) { return c == CSkinLabel::kTextColour; };
    // Right of the text: the label's own piece of the picture, pixel for pixel.
    const auto backgroundRightOf = [&](const Shot& s, int textWidth) {
        // Counts the differing pixels from two columns past the text, a little room for glyph
        // edges. Label pixel (x, y) must match the picture at the label's place in the dialog plus
        // (x, y).
        int wrong = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = textWidth + 2; x < s.Width(); ++x)
                wrong += s.Local(x, y) != BackgroundPixel(inParent.left + x, inParent.top + y);
        return wrong;
    };
    const int fullWidth = TextWidth(m_dialog, path);
    // If the text filled the label, the background check would compare no pixels and pass with 0,
    // so some columns must remain to its right.
    ASSERT_LT(fullWidth + 10, rect.right - rect.left);
    const Shot shot = desktop::CaptureWhen(rect, [&](const Shot& s) { return s.Count(rect, text) > 0; });
    EXPECT_EQ(backgroundRightOf(shot, fullWidth), 0);
    const RECT textArea{rect.left, rect.top, rect.left + fullWidth, rect.bottom};
    const int texts = shot.Count(textArea, text);
    EXPECT_GT(texts, 20);

    // Only the file name when the full-text flag is off.
    m_dialog.m_label.SetBackground(nullptr, false);
    m_dialog.m_label.Invalidate();
    const int nameWidth = TextWidth(m_dialog, "holiday.amv");
    // The label already shows text, so waiting for any text would accept the old drawing. Fewer
    // text pixels than before show that the shorter name has been painted.
    const Shot shorter = desktop::CaptureWhen(rect, [&](const Shot& s) { return s.Count(rect, text) < texts; });
    // The comparison now starts right after the file name, so it also covers the strip where the
    // longer path stood, which must show the picture again.
    EXPECT_EQ(backgroundRightOf(shorter, nameWidth), 0);
    EXPECT_GT(shorter.Count(rect, text), 10);
}

TEST_F(ButtonsTest, LabelWithoutBackgroundShowsTheParentsColourNotTheTemplateText)
{
    const RECT rect = ScreenRect(m_dialog.m_bareLabel);
    // The expected colour is the system's face colour and not kParentColour, which the dialog
    // paints only when its own background is erased.
    const COLORREF parent = ::GetSysColor(COLOR_BTNFACE);
    const int all = (rect.right - rect.left) * (rect.bottom - rect.top);
    Shot shot = desktop::CaptureWhen(rect, [&](const Shot& s) { return s.Count(rect, [&](COLORREF c) { return c == parent; }) == all; });
    // A single uniform colour over the whole label also proves that the text from the dialog
    // template is not drawn.
    EXPECT_EQ(shot.Count(rect, [&](COLORREF c) { return c == parent; }), all);
    m_dialog.m_bareLabel.SetText("Movie time: 62:03");
    shot = desktop::CaptureWhen(rect, [&](const Shot& s) {
        return s.Count(rect, [](COLORREF c) { return c == CSkinLabel::kTextColour; }) > 20;
    });
    EXPECT_GT(shot.Count(rect, [](COLORREF c) { return c == CSkinLabel::kTextColour; }), 20);
}

}  // namespace
