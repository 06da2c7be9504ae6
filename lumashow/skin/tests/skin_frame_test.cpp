// The skinned frame on real dialogs wearing our "xpstyle" skin, on a Wine
// virtual desktop of its own: what the screen shows (active, inactive,
// resized, the cut-away corners), the hit-test table, and the caption
// buttons, moving, sizing and the system menu driven by real mouse input.
//
// Set CLIPDECK_FRAME_SHOTS to a folder to keep the screenshots as BMP files.
#include <gtest/gtest.h>
#include <objbase.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "skin/skin_frame.h"
#include "skin/skin_theme.h"
#include "skin_frame_test_resources.h"
#include "skin_frame_test_support.h"
#include "test_files.h"

namespace {

// The window behind the dialogs has this colour. A probe that reads it on screen has hit a pixel
// the frame cut away, which is how the corner checks work.
const COLORREF kBackdropColour = RGB(0, 160, 60);
const COLORREF kIconColour = RGB(255, 220, 0);
// Marks transparent pixels in the skin pictures. The loaded pictures still contain it, so a check
// that reads a skin pixel has to allow for it.
const COLORREF kMagenta = RGB(255, 0, 255);

// Has to differ from kBackdropColour: CPlainWindow builds its window class name from the colour,
// so two windows of one colour would try to register the same class twice.
const COLORREF kOtherColour = RGB(40, 40, 200);

// The test's UI thread, where the dialogs live.
DWORD g_uiThread = 0;

// A plain window of one colour: behind the dialogs it is what the cut-away
// corners must show; beside them it is something to click so that a dialog
// becomes inactive.
class CPlainWindow {
public:
    // The colour number goes into the class name, which gives each colour its own class and
    // background brush. The rectangle holds edges, as RECT does, and is turned into a width and
    // height for the window.
    CPlainWindow(const RECT& rect, COLORREF colour)
        : m_brush(CreateSolidBrush(colour)), m_className("ClipdeckFramePlain" + std::to_string(colour))
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        // DefWindowProcA erases the window with the class brush, so the window shows its colour
        // without any paint code.
        wc.hbrBackground = m_brush;
        wc.lpszClassName = m_className.c_str();
        RegisterClassA(&wc);
        m_hWnd =
            CreateWindowExA(0, m_className.c_str(), "Plain", WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~CPlainWindow()
    {
        // The window goes first, because a class cannot be unregistered while one of its windows
        // exists. DestroyWindow works only on the thread that created the window.
        DestroyWindow(m_hWnd);
        // The class holds our brush: it goes before the brush does.
        UnregisterClassA(m_className.c_str(), GetModuleHandleA(nullptr));
    }
    // A copy would hold the same window handle, and both destructors would then try to destroy it.
    CPlainWindow(const CPlainWindow&) = delete;
    CPlainWindow& operator=(const CPlainWindow&) = delete;
    HWND m_hWnd = nullptr;

private:
    CBrush m_brush;
    std::string m_className;
};

// A 16 x 16 icon of one colour.
HICON MakeIcon(COLORREF colour)
{
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, 16, 16);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, image);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, 16, 16};
    FillRect(memory, &all, brush);
    // The bitmap has to leave the DC here: one that is still selected cannot be deleted, and it is
    // handed to CreateIconIndirect below.
    SelectObject(memory, old);
    DeleteObject(brush);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // One bit per pixel makes 16 pixels 2 bytes a row, so 16 rows take 32 bytes. A zero mask bit
    // takes the pixel from the colour image.
    std::vector<BYTE> maskBits(16 * 2, 0);  // all opaque
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
    // TRUE asks for an icon rather than a cursor, for which the two hotspot zeros have no meaning.
    ICONINFO info{TRUE, 0, 0, mask, image};
    HICON icon = CreateIconIndirect(&info);
    // The icon has its own copies of both bitmaps, so they are deleted here. The icon itself
    // belongs to the caller, who has to call DestroyIcon.
    DeleteObject(mask);
    DeleteObject(image);
    return icon;
}

// A dialog that puts the skin frame on itself while it initialises and records what reaches it.
// The tests read the public fields after pumping messages: the system commands received, the
// number of cancels, and whether the frame was installed.
class CFrameTestDlg : public CDialog {
public:
    // The folder is joined directly to names such as "theme.ini", so it has to end with a path
    // separator.
    explicit CFrameTestDlg(UINT templateId, bool fitToBackground = false, std::string skinFolder = SkinFolder())
        : CDialog(templateId), m_fitToBackground(fitToBackground), m_skinFolder(std::move(skinFolder))
    {
    }
    ~CFrameTestDlg() override
    {
        // WM_SETICON leaves ownership with the sender, so the dialog destroys the icon it made.
        if (m_icon)
            DestroyIcon(m_icon);
    }

    CSkinFrame m_frame;
    // Stays false when the skin description cannot be loaded or Install refuses. Open asserts on
    // it, so a missing skin fails there and not in some later pixel check.
    bool m_installed = false;
    std::vector<WPARAM> m_sysCommands;  // WM_SYSCOMMAND ids that reached the dialog
    // Counts calls of OnCancel, where closing by the button or by the menu ends up. The close
    // tests expect 0 until a full press and release on the button, and 1 after it.
    int m_cancels = 0;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_icon = MakeIcon(kIconColour);
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
        // With false this returns the window's own copy of the system menu, so the added items
        // stay with this dialog. It is done before Install, after which the window no longer has
        // WS_SYSMENU.
        HMENU system = GetSystemMenu(false);
        AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(system, MF_STRING, ID_FRAME_ABOUT, "About...");
        const std::string& folder = m_skinFolder;
        // The description has to be filled before Install, which refuses an unloaded one. The
        // background picture is passed by its own path, next to the ini file.
        if (LoadSkinDescription(m_frame.Description(), (folder + "theme.ini").c_str(),
                                (folder + "Dialog-d.bmp").c_str()))
            m_installed = m_frame.Install(this, m_fitToBackground);
        // The size does not change, but SWP_FRAMECHANGED makes the system ask for the client area
        // again. Without it the client area would keep the layout worked out before the frame was
        // installed.
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
        return TRUE;
    }
    void OnCancel() override
    {
        ++m_cancels;
        CDialog::OnCancel();
    }
    const DispatchTable* GetDispatchTable() const override
    {
        // The static table is built on the first call. The qualified call fetches the base class's
        // table; an unqualified one would come back into this function while the static is still
        // being initialised.
        static const DispatchTable table{CDialog::GetDispatchTable(),
                                         {dispatch::Message<&CFrameTestDlg::OnSysCommand>(WM_SYSCOMMAND)}};
        return &table;
    }

private:
    LRESULT OnSysCommand(WPARAM wParam, LPARAM)
    {
        // Recorded before Default(), which may carry the command out. The stored value still has
        // its low four bits, which the system uses itself, so compare it after masking with
        // 0xFFF0.
        m_sysCommands.push_back(wParam);
        return Default();
    }

    bool m_fitToBackground;
    std::string m_skinFolder;
    HICON m_icon = nullptr;
};

// Pixels of a skin picture, read once.
class CSkinPicture {
public:
    // Read from SkinFolder() even when a dialog wears a copied skin. Magenta pixels come through
    // as magenta; turning them into what should be seen is left to the callers.
    explicit CSkinPicture(const char* name) { LoadPictureFile(m_bitmap, (SkinFolder() + name).c_str(), 0); }
    COLORREF Pixel(int x, int y) const { return BitmapPixel(m_bitmap.GetSafeHandle(), x, y); }
    int Width() const { return m_bitmap.Width(); }
    int Height() const { return m_bitmap.Height(); }

private:
    CBitmap m_bitmap;
};

// SetUp gives each test an active, fully painted resizable dialog. A test that needs another
// template or skin calls Open again, which replaces that dialog. Points given to the helpers are
// relative to the window and are turned into screen points from where the window is at that
// moment.
class SkinFrameTest : public ::testing::Test {
protected:
    void SetUp() override { Open(IDD_FRAME_RESIZABLE); }
    void TearDown() override
    {
        MouseMoveTo(1000, 740);  // nothing lit for the next test
        // A test that closes the dialog leaves the object behind with its window gone, so the
        // window is checked before it is destroyed.
        if (m_dialog && m_dialog->IsWindow())
            m_dialog->DestroyWindow();
        PumpUntilQuiet(50);
    }

    // Opens a dialog at a fixed place and returns once its frame is active and painted. It returns
    // void because the ASSERT macros leave the function with a plain return.
    void Open(UINT templateId, bool fit = false, const std::string& skinFolder = SkinFolder())
    {
        // The old window goes before the new dialog is made. Otherwise both would be on screen for
        // a while, since the old object lives until the assignment is done.
        if (m_dialog && m_dialog->IsWindow())
            m_dialog->DestroyWindow();
        m_dialog = std::make_unique<CFrameTestDlg>(templateId, fit, skinFolder);
        ASSERT_TRUE(m_dialog->Create(templateId));
        ASSERT_TRUE(m_dialog->m_installed);
        // The window's top-left lies well inside the backdrop, which starts at 0, 0, so the
        // cut-away corner there has the known colour behind it. SWP_NOSIZE keeps the size the
        // dialog gave itself.
        m_dialog->SetWindowPos(HWND_TOP, 150, 120, 0, 0, SWP_NOSIZE);
        m_dialog->ShowWindow(SW_SHOW);
        SetForegroundWindow(Hwnd());
        // Activation arrives through messages. Without this wait a screenshot could still show the
        // inactive half of the skin.
        ASSERT_TRUE(PumpUntil([&] { return Frame().IsActive(); }));
        PumpUntilQuiet();
    }

    HWND Hwnd() const { return m_dialog->m_hWnd; }
    CSkinFrame& Frame() { return m_dialog->m_frame; }
    const SkinDescription& Skin() { return Frame().Description(); }
    RECT Rect() const { return WindowRect(Hwnd()); }
    // Screen point of a window point.
    POINT At(int x, int y) const
    {
        const RECT r = Rect();
        return POINT{r.left + x, r.top + y};
    }
    // The place is relative to the window, while the result is a screen point taken from the
    // window's present position. Work it out again after the window has moved or changed size.
    POINT Centre(const FrameArea& place) const
    {
        return At((place.left + place.right) / 2, (place.top + place.bottom) / 2);
    }
    CScreenShot Shot() const
    {
        // Ten extra pixels on each side take in what lies just outside the window.
        const RECT r = Rect();
        return CScreenShot(RECT{r.left - 10, r.top - 10, r.right + 10, r.bottom + 10});
    }
    // What the screen shows at a window point.
    COLORREF Seen(const CScreenShot& shot, int x, int y) const
    {
        // The window's present rectangle is used, not the one at the time of the shot, so the
        // window must not move between taking a shot and reading it.
        const POINT p = At(x, y);
        return shot.Pixel(p.x, p.y);
    }

    // Shared by every test: behind the dialogs and beside them.
    static void SetUpTestSuite()
    {
        // The two windows do not overlap: the backdrop ends at x = 900 and the other one starts at
        // 920. A click at (960, 600) therefore reaches the second window, whatever dialog stands
        // over the first.
        s_backdrop = new CPlainWindow(RECT{0, 0, 900, 700}, kBackdropColour);
        s_other = new CPlainWindow(RECT{920, 560, 1010, 700}, kOtherColour);
    }
    static void TearDownTestSuite()
    {
        delete s_other;
        delete s_backdrop;
    }
    // Made and deleted by the suite's set-up and tear-down, so these windows are gone before
    // RUN_ALL_TESTS returns and do not wait for the end of the process.
    static CPlainWindow* s_backdrop;
    static CPlainWindow* s_other;

    std::unique_ptr<CFrameTestDlg> m_dialog;
};

CPlainWindow* SkinFrameTest::s_backdrop = nullptr;
CPlainWindow* SkinFrameTest::s_other = nullptr;

// Makes failure messages readable. A COLORREF keeps red in its lowest byte, so the digits read
// blue, green, red: RGB(255, 220, 0) becomes "00DCFF".
std::string Hex(COLORREF c)
{
    char text[16];
    snprintf(text, sizeof(text), "%06lX", static_cast<unsigned long>(c));
    return text;
}

// --- installation -------------------------------------------------------------------

TEST_F(SkinFrameTest, InstallTakesTheStyleAndGivesTheSkinsClientArea)
{
    // After installation the style no longer tells which buttons the dialog has. The frame answers
    // that through its button places.
    const DWORD style = m_dialog->GetStyle();
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_NE(style & WS_THICKFRAME, 0u);

    const RECT window = Rect();
    RECT client = m_dialog->GetClientRect();
    POINT origin{0, 0};
    // The client rectangle starts at 0, 0, so its right and bottom are plain sizes. Its position
    // has to be turned into screen coordinates before it can be compared with the window's.
    ClientToScreen(Hwnd(), &origin);
    const SkinDescription& d = Skin();
    EXPECT_EQ(origin.x, window.left + d.leftBorderWidth);
    EXPECT_EQ(origin.y, window.top + d.captionHeight);
    EXPECT_EQ(client.right, window.right - window.left - d.leftBorderWidth - d.rightBorderWidth);
    EXPECT_EQ(client.bottom, window.bottom - window.top - d.captionHeight - d.bottomBorderHeight);

    // The skin's own minimum tracking size.
    MINMAXINFO info{};
    // The structure starts zeroed, so the sizes checked next can only have been filled in while
    // the message was handled.
    SendMessageA(Hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, d.left.Width() + d.top.Width() + d.right.Width());
    EXPECT_EQ(info.ptMinTrackSize.y, d.left.Height() + 20);

    // Deactivation goes ahead.
    EXPECT_EQ(SendMessageA(Hwnd(), WM_NCACTIVATE, FALSE, 0), 1);
    EXPECT_FALSE(Frame().IsActive());
    // The system ignores the result when a window is being activated, so 0 is simply what this
    // frame answers. Sending TRUE also puts the frame back into the active state for the checks
    // that follow.
    EXPECT_EQ(SendMessageA(Hwnd(), WM_NCACTIVATE, TRUE, 0), 0);
    EXPECT_TRUE(Frame().IsActive());

    // Nothing to install without a loaded description or a window.
    CSkinFrame unloaded;
    EXPECT_FALSE(unloaded.Install(m_dialog.get(), false));
    EXPECT_FALSE(unloaded.IsAttached());
    // Here the description is loaded and only the window is missing, so each of the two refusals
    // is tested by itself.
    EXPECT_FALSE(Frame().Install(nullptr, false));
}

TEST_F(SkinFrameTest, FitToBackgroundSizesTheClientAreaToThePicture)
{
    // The dialog fits itself to the picture during OnInitDialog. Open then moves it without sizing
    // it, so the fitted size is still there for the checks.
    Open(IDD_FRAME_MINIMIZE_ONLY, true);
    const SkinDescription& d = Skin();
    const RECT client = m_dialog->GetClientRect();
    EXPECT_EQ(client.right, d.background.Width());
    EXPECT_EQ(client.bottom, d.background.Height());
    const RECT window = Rect();
    EXPECT_EQ(window.left, 150);
    EXPECT_EQ(window.top, 120);
}

// --- painting -------------------------------------------------------------------------

// Checks the frame's pieces on screen against the skin's pictures: the three
// parts of the top strip, the side edges, the bottom strip, the caption
// buttons' normal faces, the icon, the caption text colour, the background
// tiled into the client area and the cut-away corners.
void ExpectFramePixels(SkinFrameTest* test, const CScreenShot& shot, bool active, int W, int H,
                       const std::function<COLORREF(int, int)>& seen, const SkinDescription& d)
{
    (void)test;
    const CSkinPicture top("top.bmp"), left("left.bmp"), right("right.bmp"), bottom("bottom.bmp");
    const CSkinPicture close("close.bmp"), maximize("maximize.bmp"), minimize("minimize.bmp");
    const CSkinPicture background("Dialog-d.bmp");
    const int C = d.captionHeight, L = d.leftBorderWidth, R = d.rightBorderWidth, B = d.bottomBorderHeight;
    // The top picture holds the active half above the inactive one, each as high as the caption.
    // With a caption of 28, row 2 of the inactive strip is picture row 30.
    const int topRow = active ? 0 : C;                     // first row of the half in use
    // The side pictures hold their halves next to each other. The offset comes from left.bmp and
    // is used for right.bmp too, so both have to start the second half at the same column.
    const int sideColumn = active ? 0 : left.Width() / 2;  // first column of the half in use
    const int bottomRow = active ? 0 : B;
    // Opaque skin pixels show as they are; magenta ones show the backdrop.
    const auto expect = [&](COLORREF skin) { return skin == kMagenta ? kBackdropColour : skin; };
    // Positions are window coordinates, and the expected colour is what the screen should show
    // there, with transparency already worked out.
    struct Probe {
        int x;
        int y;
        COLORREF expected;
        const char* what;
    };
    // Columns from a on are the part that repeats, and columns from b on form the fixed right end.
    // The strip is drawn between the side borders, so its column 0 stands at window x = L.
    const int a = d.topFirstEnd, b = d.topSecondEndStart, w = top.Width();
    // The lower side probes count from the bottom: window row H - 2 shows the picture's last row
    // but one. The background is tiled from the client origin, so with borders of 4 and a caption
    // of 28, window point (14, 48) shows picture pixel (10, 20).
    std::vector<Probe> probes = {
        {L + 2, 2, expect(top.Pixel(2, topRow + 2)), "top strip, left end"},
        {L + a + 3, 2, expect(top.Pixel(a + 3, topRow + 2)), "top strip, first tile"},
        // The right end's columns b .. w-2 end at the span's end W - R.
        {W - R - (w - 2 - (b + 10)), 2, expect(top.Pixel(b + 10, topRow + 2)), "top strip, right end"},
        {L + a + 3, C - 2, expect(top.Pixel(a + 3, topRow + C - 2)), "top strip, bottom row"},
        {1, C + 1, left.Pixel(sideColumn + 1, C + 1), "left edge, upper end"},
        {1, H - 2, left.Pixel(sideColumn + 1, left.Height() - 2), "left edge, lower end"},
        {W - R + 1, C + 1, right.Pixel(sideColumn + 1, C + 1), "right edge, upper end"},
        {W - 1, H - 1, right.Pixel(sideColumn + R - 1, right.Height() - 1), "right edge, last pixel"},
        {L + 1, H - B + 1, bottom.Pixel(1, bottomRow + 1), "bottom strip, left end"},
        {L, C, background.Pixel(0, 0), "background, first pixel"},
        {L + 10, C + 20, background.Pixel(10, 20), "background"},
        {0, 0, kBackdropColour, "top-left corner cut away"},
        {W - 1, 0, kBackdropColour, "top-right corner cut away"},
        {L + 8, 13, kIconColour, "small icon"},
    };
    // Normal faces of the buttons: a pixel of cell 0 that is not transparent.
    struct Button {
        // These are references, which is fine because the pictures and the description outlive the
        // loop that uses them.
        const CSkinPicture& picture;
        const CaptionButtonSkin& skin;
        const char* what;
    };
    for (const Button& button :
         {Button{close, d.closeButton, "close button"}, Button{maximize, d.maximizeButton, "maximize button"},
          Button{minimize, d.minimizeButton, "minimize button"}}) {
        // Cell 0 is the leftmost one, so column 3 at half height lies on the button's normal face.
        const int cx = 3, cy = button.picture.Height() / 2;
        // The skin stores a button's right value as the distance from the window's right edge to
        // the button's left edge. With 28 for the close button, column 3 is at W - 25.
        probes.push_back(Probe{W - button.skin.rect.right + cx, button.skin.rect.top + cy,
                               expect(button.picture.Pixel(cx, cy)), button.what});
    }
    for (const Probe& p : probes)
        EXPECT_EQ(Hex(seen(p.x, p.y)), Hex(p.expected))
            << p.what << " at (" << p.x << ", " << p.y << ")" << (active ? " active" : " inactive");
    (void)shot;

    // The caption text is drawn in the title colour of the state.
    const COLORREF title = active ? d.titleText : d.inactiveTitleText;
    // Only pixels of exactly the title colour count, so blended glyph edges add nothing. The test
    // asks for more than 20 in a 60-pixel stretch rather than for an exact picture, which would
    // depend on the font.
    int titlePixels = 0;
    for (int y = 0; y < C; ++y) {
        for (int x = d.textShift; x < d.textShift + 60; ++x)
            titlePixels += seen(x, y) == title;
    }
    EXPECT_GT(titlePixels, 20) << "caption text in " << Hex(title);
}

TEST_F(SkinFrameTest, ActiveAndInactiveFramesShowTheirHalves)
{
    const RECT r = Rect();
    const int W = r.right - r.left, H = r.bottom - r.top;
    {
        const CScreenShot shot = Shot();
        shot.SaveForViewing("frame_active");
        ExpectFramePixels(
            this, shot, true, W, H, [&](int x, int y) { return Seen(shot, x, y); }, Skin());
    }
    // A click on another window makes the dialog inactive.
    RunInputScript([] {
        // This point lies inside s_other, which covers 920 to 1010 across and 560 to 700 down,
        // clear of the backdrop.
        MouseMoveTo(960, 600);
        MouseDown();
        InputPause();
        MouseUp();
    });
    ASSERT_TRUE(PumpUntil([&] { return !Frame().IsActive(); }));
    // The active flag can change before the new picture has reached the screen, so wait for the
    // painting to end before taking the shot.
    PumpUntilQuiet();
    const CScreenShot shot = Shot();
    shot.SaveForViewing("frame_inactive");
    ExpectFramePixels(
        this, shot, false, W, H, [&](int x, int y) { return Seen(shot, x, y); }, Skin());
}

TEST_F(SkinFrameTest, ResizedFrameFollowsTheNewEdges)
{
    const RECT before = Rect();
    const int W = before.right - before.left + 137, H = before.bottom - before.top + 71;
    m_dialog->SetWindowPos(nullptr, 0, 0, W, H, SWP_NOMOVE | SWP_NOZORDER);
    PumpUntilQuiet();
    const CScreenShot shot = Shot();
    shot.SaveForViewing("frame_resized");
    // The probes on the right and bottom are worked out from the new W and H, so a frame still
    // painted for the old size fails here.
    ExpectFramePixels(
        this, shot, true, W, H, [&](int x, int y) { return Seen(shot, x, y); }, Skin());
    // The window's outline follows the new width: the new top-right corner is cut.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into a region that already exists, which is why an empty one is made
    // first. Its points are relative to the window's top-left corner, not to the screen.
    ASSERT_EQ(GetWindowRgn(Hwnd(), shape), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(shape, W - 1, 0));
    EXPECT_TRUE(PtInRegion(shape, W - 1, Skin().captionHeight));
    EXPECT_TRUE(PtInRegion(shape, W / 2, 0));
    DeleteObject(shape);
}

TEST_F(SkinFrameTest, CutAwayCornerPassesClicksToTheWindowBehind)
{
    // The corner pixel shows the backdrop, and a click there activates it.
    RunInputScript([p = At(0, 0)] {
        MouseMoveTo(p.x, p.y);
        MouseDown();
        InputPause();
        MouseUp();
    });
    // A window's region also limits where it receives the mouse, so the click reaches the
    // backdrop. The dialog turning inactive is the proof.
    EXPECT_TRUE(PumpUntil([&] { return !Frame().IsActive(); }, 2000));
}

TEST_F(SkinFrameTest, SettingTheTextRedrawsTheCaptionAndKeepsTheText)
{
    // The frame has to redraw the caption and still let the text be stored. Reading it back shows
    // that the second part was not lost.
    EXPECT_TRUE(SetWindowTextA(Hwnd(), "Renamed"));
    EXPECT_EQ(m_dialog->GetWindowText(), "Renamed");
    PumpUntilQuiet();
    const CScreenShot before = Shot();
    // An empty text leaves just the caption strip, so the pixels that differ between the two shots
    // are those of the old text.
    SetWindowTextA(Hwnd(), "");
    PumpUntilQuiet();
    const CScreenShot after = Shot();
    int changed = 0;
    const SkinDescription& d = Skin();
    for (int y = 0; y < d.captionHeight; ++y) {
        for (int x = d.textShift; x < d.textShift + 60; ++x)
            changed += Seen(before, x, y) != Seen(after, x, y);
    }
    EXPECT_GT(changed, 20);
}

TEST_F(SkinFrameTest, MinimizeButtonTakesTheMaximizePlaceWithoutAMaximizeBox)
{
    Open(IDD_FRAME_MINIMIZE_ONLY);
    const CSkinPicture minimize("minimize.bmp");
    const SkinDescription& d = Skin();
    const FrameArea slot = Frame().MaximizeButtonPlace();
    EXPECT_TRUE(slot.IsEmpty());
    const FrameArea place = Frame().MinimizeButtonPlace();
    const RECT r = Rect();
    const int W = r.right - r.left;
    // The button moves into the maximize slot. With the values of this skin its left edge is 52
    // pixels from the right edge instead of 76.
    EXPECT_EQ(place.left, W - d.maximizeButton.rect.right);
    const CScreenShot shot = Shot();
    shot.SaveForViewing("minimize_only");
    const int x = 3, y = minimize.Height() / 2;
    EXPECT_EQ(Hex(Seen(shot, place.left + x, place.top + y)), Hex(minimize.Pixel(x, y)));
    // The minimize button's own place shows the caption strip.
    const int ownLeft = W - d.minimizeButton.rect.right;
    // Looks at the place where the button would be if there were a maximize box, to make sure it
    // is not drawn twice.
    const COLORREF seen = Seen(shot, ownLeft + x, d.minimizeButton.rect.top + y);
    EXPECT_NE(Hex(seen), Hex(minimize.Pixel(x, y)));
}

TEST_F(SkinFrameTest, OpaqueSkinKeepsTheWholeRectangle)
{
    // Our skin with its transparency switched off.
    CTempFolder folder;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((SkinFolder() + "*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already delivered the first entry, so the body runs once before the next
    // one is asked for. Folders are skipped.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileA((SkinFolder() + found.cFileName).c_str(), folder.File(found.cFileName).c_str(), FALSE);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The file needs its full path here: given a bare name, the profile functions look in the
    // Windows folder instead.
    ASSERT_TRUE(WritePrivateProfileStringA("Personality", "UsesTran", "0", folder.File("theme.ini").c_str()));

    Open(IDD_FRAME_RESIZABLE, false, folder.Path());
    ASSERT_FALSE(Skin().usesTran);
    const RECT r = Rect();
    const int W = r.right - r.left, H = r.bottom - r.top;
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(Hwnd(), shape);
    RECT box{};
    GetRgnBox(shape, &box);
    DeleteObject(shape);
    // GetWindowRgn answers ERROR for a window without a region. A plain rectangle of the full size
    // amounts to the same thing, so either passes.
    EXPECT_TRUE(kind == ERROR || (kind == SIMPLEREGION && box.right == W && box.bottom == H && box.left == 0))
        << "no shape, or the whole rectangle";

    // The corners show the top strip's own pixels, drawn opaque.
    const CSkinPicture top("top.bmp");
    const CScreenShot shot = Shot();
    shot.SaveForViewing("frame_opaque");
    // The corners belong to the side pictures, which start at row 0; the top strip begins only
    // after the left border. The raw skin pixel is expected, because nothing is left out in this
    // mode.
    EXPECT_EQ(Hex(Seen(shot, 0, 0)), Hex(CSkinPicture("left.bmp").Pixel(0, 0)));
    EXPECT_EQ(Hex(Seen(shot, W - 1, 0)), Hex(CSkinPicture("right.bmp").Pixel(0 + Skin().rightBorderWidth - 1, 0)));
    EXPECT_EQ(Hex(Seen(shot, Skin().leftBorderWidth + 2, 2)), Hex(top.Pixel(2, 2)));
    EXPECT_NE(Hex(Seen(shot, 0, 0)), Hex(kBackdropColour));
    (void)H;
}

// --- hit testing ---------------------------------------------------------------------------

struct HitCase {
    int x;  // negative: from the right edge (-1 = last column)
    int y;  // negative: from the bottom edge
    LRESULT expected;
    const char* what;
};

void ExpectHits(HWND hwnd, const std::vector<HitCase>& cases)
{
    const RECT r = WindowRect(hwnd);
    for (const HitCase& c : cases) {
        // The right and bottom of a window rectangle lie just outside it, so -1 means the last
        // column or row. With a right edge at 500, an x of -28 becomes 472.
        const int x = c.x < 0 ? r.right + c.x : r.left + c.x;
        const int y = c.y < 0 ? r.bottom + c.y : r.top + c.y;
        // The hit-test message takes screen coordinates and is sent directly, so the mouse pointer
        // stays where it is.
        EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)), c.expected) << c.what;
    }
}

// xpstyle: caption 28, borders 4, 16-pixel icon at (4, 5); buttons 22 x 20
// at y 4, their left edges 28 (close), 52 (maximize) and 76 (minimize)
// pixels left of the right edge.
TEST_F(SkinFrameTest, HitTestTableOfTheResizableWindow)
{
    // The cases sit on both sides of each border. The close button spans columns -28 to -7 and
    // rows 4 to 23, which is 22 by 20, so row 24 is caption again. The sizing corner at the left
    // reaches down the whole caption, while the one at the right is as wide as the border.
    ExpectHits(Hwnd(), {
                           {-28, 4, HTCLOSE, "close, top-left"},
                           {-7, 23, HTCLOSE, "close, bottom-right"},
                           {-28, 24, HTCAPTION, "below close"},
                           {-52, 10, HTMAXBUTTON, "maximize"},
                           {-31, 10, HTMAXBUTTON, "maximize, last column"},
                           {-76, 10, HTMINBUTTON, "minimize"},
                           {4, 5, HTSYSMENU, "icon, top-left"},
                           {19, 20, HTSYSMENU, "icon, bottom-right"},
                           {0, 0, HTTOPLEFT, "top-left corner"},
                           {3, 27, HTTOPLEFT, "top-left corner down the caption"},
                           {-4, 0, HTTOPRIGHT, "top-right corner, as wide as the border"},
                           {-5, 0, HTTOP, "top band next to the corner"},
                           {100, 0, HTTOP, "top band"},
                           {100, 3, HTTOP, "top band, last row"},
                           {100, 4, HTCLIENT, "between the top band and the caption"},
                           {100, 5, HTCAPTION, "caption"},
                           {100, 27, HTCAPTION, "caption, last row"},
                           {0, 28, HTLEFT, "left edge"},
                           {-1, 100, HTRIGHT, "right edge"},
                           {100, -1, HTBOTTOM, "bottom edge"},
                           {0, -1, HTBOTTOMLEFT, "bottom-left corner"},
                           {-1, -4, HTBOTTOMRIGHT, "bottom-right corner"},
                           {4, 28, HTCLIENT, "client, first pixel"},
                           {-5, -5, HTCLIENT, "client, last pixel"},
                       });
}

TEST_F(SkinFrameTest, HitTestWithoutSizingOrMaximizeBox)
{
    Open(IDD_FRAME_MINIMIZE_ONLY);
    // A window that cannot be sized reports its edges as client area, so the system offers no
    // sizing there. The minimize button's usual place is plain caption, as the button has moved.
    ExpectHits(Hwnd(), {
                           {-28, 4, HTCLOSE, "close"},
                           {-52, 10, HTMINBUTTON, "minimize in the maximize slot"},
                           {-76, 10, HTCAPTION, "the minimize button's own place"},
                           {0, 0, HTCLIENT, "no sizing corner"},
                           {100, 0, HTCLIENT, "no top band"},
                           {0, 100, HTCLIENT, "no left edge"},
                           {100, -1, HTCLIENT, "no bottom edge"},
                           {100, 10, HTCAPTION, "caption"},
                           {8, 8, HTSYSMENU, "icon"},
                       });
    Open(IDD_FRAME_PLAIN);
    ExpectHits(Hwnd(), {
                           {-28, 4, HTCLOSE, "close"},
                           {-52, 10, HTCAPTION, "no maximize"},
                           {-76, 10, HTCAPTION, "no minimize"},
                       });
}

// --- caption buttons -----------------------------------------------------------------------

// A pixel of a button where its three cells differ, so that one pixel tells
// the face.
POINT TellingPixel(const CSkinPicture& picture, int cells)
{
    // The cells stand side by side, so one point is compared at three columns: with cells 22 wide,
    // x = 5 is read at columns 5, 27 and 49. The picture needs at least three cells.
    const int cellWidth = picture.Width() / cells;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < cellWidth; ++x) {
            const COLORREF c0 = picture.Pixel(x, y), c1 = picture.Pixel(cellWidth + x, y),
                           c2 = picture.Pixel(2 * cellWidth + x, y);
            if (c0 != kMagenta && c1 != kMagenta && c2 != kMagenta && c0 != c1 && c1 != c2 && c0 != c2)
                return POINT{x, y};
        }
    }
    // No usable pixel was found. Callers have to check for the negative x before using the point.
    return POINT{-1, -1};
}

TEST_F(SkinFrameTest, CloseButtonLightsPressesAndClosesOnlyWhenPressedAndReleasedOnIt)
{
    const CSkinPicture close("close.bmp");
    const int cells = Skin().cellCount;
    const int cellWidth = close.Width() / cells;
    const POINT telling = TellingPixel(close, cells);
    ASSERT_GE(telling.x, 0);
    const FrameArea place = Frame().CloseButtonPlace();
    // Cell 0 is the normal face, 1 the pressed one and 2 the hover one, as the checks below use
    // them.
    const auto face = [&](int cell) { return close.Pixel(cell * cellWidth + telling.x, telling.y); };
    const auto shows = [&](int cell) {
        // Takes a new shot on each try, because the face changes only after the frame has handled
        // the mouse message. The result is false if the face does not appear in time.
        return PumpUntil([&] {
            const CScreenShot shot = Shot();
            return Seen(shot, place.left + telling.x, place.top + telling.y) == face(cell);
        });
    };
    const POINT centre = Centre(place);

    EXPECT_TRUE(shows(0)) << "normal face";
    RunInputScript([&] { MouseMoveTo(centre.x, centre.y); });
    EXPECT_TRUE(shows(2)) << "hover face";
    EXPECT_EQ(Frame().HoverCode(), HTCLOSE);
    Shot().SaveForViewing("close_hover");
    RunInputScript([&] { MouseDown(); });
    EXPECT_TRUE(shows(1)) << "pressed face";
    EXPECT_EQ(Frame().PressedCode(), HTCLOSE);
    Shot().SaveForViewing("close_pressed");
    // The mouse button is still held and the pointer stays on the close button, yet the press is
    // given up: the hover face returns and no pressed code is left.
    RunInputScript([&] { MouseMoveTo(centre.x + 2, centre.y + 1); });
    EXPECT_TRUE(shows(2)) << "moving on shows the hover face again";
    EXPECT_EQ(Frame().PressedCode(), 0);
    const POINT inside = At(100, 100);
    RunInputScript([&] { MouseMoveTo(inside.x, inside.y); });
    EXPECT_TRUE(shows(0)) << "leaving into the client area puts the face back";
    EXPECT_EQ(Frame().HoverCode(), 0);
    RunInputScript([&] { MouseUp(); });
    EXPECT_EQ(m_dialog->m_cancels, 0);

    // Pressed in the client area, released over the button: nothing.
    RunInputScript([&] {
        // The pointer is still at (100, 100) in the client area from the script above, so the
        // press starts there.
        MouseDown();
        InputPause();
        MouseMoveTo(centre.x, centre.y);
        InputPause();
        MouseUp();
    });
    // To show that nothing happens the test has to wait: a wrong close would come through
    // messages, and this gives it time to arrive.
    PumpUntilQuiet(300);
    EXPECT_TRUE(IsWindow(Hwnd()));
    EXPECT_EQ(m_dialog->m_cancels, 0);

    // Pressed and released on the button: it closes.
    RunInputScript([&] {
        // The pointer already rests on the centre, so going one pixel aside makes this a real
        // mouse move.
        MouseMoveTo(centre.x + 1, centre.y);
        InputPause();
        MouseDown();
        InputPause();
        MouseUp();
    });
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(Hwnd()); }));
    EXPECT_EQ(m_dialog->m_cancels, 1);
}

TEST_F(SkinFrameTest, ReleaseAwayFromTheButtonDoesNothing)
{
    const POINT button = Centre(Frame().CloseButtonPlace());
    const POINT caption = At(120, 14);
    RunInputScript([&] {
        MouseMoveTo(button.x, button.y);
        InputPause();
        MouseDown();
        InputPause();
        // The press happens on the close button and the release on the caption, which must neither
        // close the window nor count as a cancel.
        MouseMoveTo(caption.x, caption.y);
        InputPause();
        MouseUp();
    });
    EXPECT_TRUE(IsWindow(Hwnd()));
    EXPECT_EQ(m_dialog->m_cancels, 0);
}

void Click(POINT p, bool twice = false)
{
    MouseMoveTo(p.x, p.y);
    InputPause();
    MouseDown();
    MouseUp();
    // The second press follows without a pause and at the same point, so that it falls within the
    // system's double-click time and distance.
    if (twice) {
        MouseDown();
        MouseUp();
    }
    InputPause();
}

TEST_F(SkinFrameTest, MinimizeButtonMinimizesAndRestoreBringsItBack)
{
    const RECT before = Rect();
    RunInputScript([p = Centre(Frame().MinimizeButtonPlace())] { Click(p); });
    EXPECT_TRUE(PumpUntil([&] { return IsIconic(Hwnd()) != FALSE; }));
    EXPECT_EQ(Frame().WindowStateNow(), CSkinFrame::kStateMinimized);

    // What the task bar sends to bring the window back.
    SendMessageA(Hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsIconic(Hwnd()); }));
    EXPECT_EQ(Frame().WindowStateNow(), CSkinFrame::kStateNormal);
    // The rectangle is compared with the one from before minimizing, so a restore that shifts or
    // resizes the window fails too.
    const RECT after = Rect();
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(SkinFrameTest, MaximizeFillsTheWorkAreaAndRestoreReturns)
{
    const RECT before = Rect();
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RunInputScript([p = Centre(Frame().MaximizeButtonPlace())] { Click(p); });
    // Waits for the rectangle itself to match the work area, which is the screen without the task
    // bar.
    ASSERT_TRUE(PumpUntil([&] {
        const RECT r = Rect();
        return EqualRect(&r, &work) != FALSE;
    })) << "maximized to the work area";
    EXPECT_TRUE(Frame().IsSkinMaximized());

    // The slot now shows the restore button.
    const CSkinPicture restore("restore.bmp");
    // Read again after maximizing, because the place follows the window's new width.
    const FrameArea slot = Frame().MaximizeButtonPlace();
    PumpUntilQuiet();
    {
        const CScreenShot shot = Shot();
        shot.SaveForViewing("maximized");
        const int x = 3, y = restore.Height() / 2;
        EXPECT_EQ(Hex(Seen(shot, slot.left + x, slot.top + y)), Hex(restore.Pixel(x, y)));
    }

    // Maximized, the caption does not move the window and the edges do not size it.
    const POINT caption = At(200, 14);
    const POINT edge = At(1, 200);
    RunInputScript([&] {
        MouseMoveTo(caption.x, caption.y);
        MouseDown();
        InputPause();
        MouseMoveTo(caption.x + 40, caption.y + 40);
        InputPause();
        MouseUp();
        MouseMoveTo(edge.x, edge.y);
        MouseDown();
        InputPause();
        MouseMoveTo(edge.x + 40, edge.y);
        InputPause();
        MouseUp();
    });
    RECT still = Rect();
    EXPECT_TRUE(EqualRect(&still, &work));

    // The slot now holds the restore button, so a click on the same place leads back to the saved
    // rectangle.
    RunInputScript([p = Centre(slot)] { Click(p); });
    EXPECT_TRUE(PumpUntil([&] {
        const RECT r = Rect();
        return EqualRect(&r, &before) != FALSE;
    })) << "restored to the saved rectangle";
    EXPECT_FALSE(Frame().IsSkinMaximized());

    // A double click on the caption does the same.
    RunInputScript([p = At(200, 14)] {
        InputPause(GetDoubleClickTime() + 50);  // the clicks before are no part of it
        Click(p, true);
    });
    EXPECT_TRUE(PumpUntil([&] { return Frame().IsSkinMaximized(); }));
    // The point is worked out again because the window now stands at the work area's corner, not
    // where the first double click found it.
    RunInputScript([p = At(200, 14)] {
        InputPause(GetDoubleClickTime() + 50);
        Click(p, true);
    });
    EXPECT_TRUE(PumpUntil([&] {
        const RECT r = Rect();
        return EqualRect(&r, &before) != FALSE;
    }));
}

// --- moving and sizing ---------------------------------------------------------------------

void Drag(POINT from, int dx, int dy)
{
    MouseMoveTo(from.x, from.y);
    InputPause();
    MouseDown();
    // The platform's moving and sizing loop takes the cursor position when it
    // starts: move only once it runs.
    WaitForGuiState(g_uiThread, GUI_INMOVESIZE);
    // Moves in four steps, so the sizing loop sees a path and not one jump. A dx of 50 gives 12,
    // 25, 37 and 50: the divisions round, but the last step lands exactly on the full distance.
    for (int step = 1; step <= 4; ++step) {
        MouseMoveTo(from.x + dx * step / 4, from.y + dy * step / 4);
        InputPause();
    }
    MouseUp();
    InputPause();
}

TEST_F(SkinFrameTest, DraggingTheCaptionMovesTheWindow)
{
    const RECT before = Rect();
    RunInputScript([p = At(150, 14)] { Drag(p, 60, 40); });
    const RECT after = Rect();
    EXPECT_EQ(after.left, before.left + 60);
    EXPECT_EQ(after.top, before.top + 40);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

TEST_F(SkinFrameTest, DraggingEdgesSizesTheWindow)
{
    const RECT before = Rect();
    const int H = before.bottom - before.top;
    // Two pixels in from the right and halfway down lies within the 4-pixel right border, so only
    // the width should change.
    RunInputScript([p = At(before.right - before.left - 2, H / 2)] { Drag(p, 50, 0); });
    RECT after = Rect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right + 50);
    EXPECT_EQ(after.bottom, before.bottom);

    const RECT wider = after;
    // The last pixel at the bottom right is the sizing corner, so one drag changes both
    // directions: 30 narrower and 24 taller, with the top left in place.
    RunInputScript([p = At(wider.right - wider.left - 1, wider.bottom - wider.top - 1)] { Drag(p, -30, 24); });
    after = Rect();
    EXPECT_EQ(after.right, wider.right - 30);
    EXPECT_EQ(after.bottom, wider.bottom + 24);
    EXPECT_EQ(after.top, wider.top);
    PumpUntilQuiet();
    Shot().SaveForViewing("frame_dragged_size");
}

// --- system menu ---------------------------------------------------------------------------

// Enabled (true) or grayed items of the system menu while it is open.
struct MenuItemStates {
    // False also means that the item was not looked at, which is how the fields stay if the menu
    // did not open.
    bool restore = false;
    bool move = false;
    bool size = false;
    bool minimize = false;
    bool maximize = false;
    bool close = false;
};

bool Enabled(HMENU menu, UINT id)
{
    const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    // An item that is not in the menu counts as not enabled.
    return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

// Waits (input thread) for the popup menu, notes its items' states and
// clicks the item with `id`. When that item cannot be chosen the menu is
// closed with Escape and the result is false.
bool ChooseMenuItem(HMENU menu, UINT id, MenuItemStates* states = nullptr)
{
    if (!WaitForGuiState(g_uiThread, GUI_INMENUMODE | GUI_POPUPMENUMODE)) {
        KeyPress(VK_ESCAPE);
        return false;
    }
    HWND popup = nullptr;
    // Looks up to 100 times, with a pause in between, for the menu's window, whose system class is
    // "#32768". The item rectangles are of use only once it is on screen.
    for (int i = 0; i < 100 && !(popup && IsWindowVisible(popup)); ++i) {
        popup = FindWindowA("#32768", nullptr);
        InputPause(10);
    }
    // Noted before anything is clicked, while the menu is open, so the states are the ones the
    // user would see and not those after the command.
    if (states) {
        states->restore = Enabled(menu, SC_RESTORE);
        states->move = Enabled(menu, SC_MOVE);
        states->size = Enabled(menu, SC_SIZE);
        states->minimize = Enabled(menu, SC_MINIMIZE);
        states->maximize = Enabled(menu, SC_MAXIMIZE);
        states->close = Enabled(menu, SC_CLOSE);
    }
    // GetMenuItemRect wants a position while the caller gives an id, so the positions are walked
    // until the id matches. If no menu window was found the loop is skipped.
    for (int position = 0; popup && position < GetMenuItemCount(menu); ++position) {
        RECT item{};
        if (GetMenuItemID(menu, position) != id || !Enabled(menu, id) ||
            !GetMenuItemRect(nullptr, menu, position, &item))
            continue;
        Click(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
        return true;
    }
    // The menu has to be closed even when nothing was chosen, or the UI thread would stay in its
    // menu loop and the test would not go on.
    KeyPress(VK_ESCAPE);
    return false;
}

TEST_F(SkinFrameTest, SystemMenuOpensFromTheIconAndItsCommandsAct)
{
    // This is the window's own menu, the one OnInitDialog extended. It can still be fetched
    // although the frame has removed WS_SYSMENU.
    const HMENU menu = GetSystemMenu(Hwnd(), FALSE);
    ASSERT_NE(menu, nullptr);
    const RECT before = Rect();
    bool chosen = false;
    MenuItemStates states;

    // The window's own item reaches its system-command handling.
    RunInputScript([&] {
        // This point lies inside the 16-pixel icon, which starts at (4, 5).
        Click(At(10, 12));
        chosen = ChooseMenuItem(menu, ID_FRAME_ABOUT, &states);
    });
    EXPECT_TRUE(chosen);
    ASSERT_FALSE(m_dialog->m_sysCommands.empty());
    // The low four bits are masked off because the system uses them itself. An id for this menu
    // therefore has to have them clear, or the comparison could not match.
    EXPECT_EQ(m_dialog->m_sysCommands.back() & 0xFFF0, static_cast<WPARAM>(ID_FRAME_ABOUT));
    // A normal sizable window with both boxes offers all but Restore.
    EXPECT_FALSE(states.restore);
    EXPECT_TRUE(states.move && states.size && states.minimize && states.maximize && states.close);

    // Maximize, from the menu a right click on the caption opens.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RunInputScript([&] {
        const POINT caption = At(150, 14);
        MouseMoveTo(caption.x, caption.y);
        MouseDown(true);
        MouseUp(true);
        chosen = ChooseMenuItem(menu, SC_MAXIMIZE);
    });
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(PumpUntil([&] {
        const RECT r = Rect();
        // Both are needed: the flag shows that the frame thinks it is maximized, the rectangle
        // that the window really went there.
        return Frame().IsSkinMaximized() && EqualRect(&r, &work);
    }));

    // Maximized: Restore is offered, Maximize, Move and Size are not.
    RunInputScript([&] {
        Click(At(10, 12));
        chosen = ChooseMenuItem(menu, SC_RESTORE, &states);
    });
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(states.restore && states.minimize && states.close);
    EXPECT_FALSE(states.maximize || states.move || states.size);
    EXPECT_TRUE(PumpUntil([&] {
        const RECT r = Rect();
        return !Frame().IsSkinMaximized() && EqualRect(&r, &before);
    }));

    // Minimize, and Close.
    RunInputScript([&] {
        Click(At(10, 12));
        chosen = ChooseMenuItem(menu, SC_MINIMIZE);
    });
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(PumpUntil([&] { return IsIconic(Hwnd()) != FALSE; }));
    // A minimized window has no icon to click for its menu, so the command is sent directly before
    // the Close step.
    SendMessageA(Hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsIconic(Hwnd()); }));
    RunInputScript([&] {
        Click(At(10, 12));
        chosen = ChooseMenuItem(menu, SC_CLOSE);
    });
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(Hwnd()); }));
    EXPECT_EQ(m_dialog->m_cancels, 1);
}

TEST_F(SkinFrameTest, SystemMenuOfAWindowWithoutBoxes)
{
    Open(IDD_FRAME_PLAIN);
    const HMENU menu = GetSystemMenu(Hwnd(), FALSE);
    MenuItemStates states;
    // Starts as true, so that false afterwards shows that ChooseMenuItem really reported a
    // failure.
    bool chosen = true;
    RunInputScript([&] {
        Click(At(10, 12));
        // Maximize is grayed here, so nothing is clicked and the menu is closed with Escape. The
        // item states are still filled in.
        chosen = ChooseMenuItem(menu, SC_MAXIMIZE, &states);
    });
    EXPECT_FALSE(chosen);
    EXPECT_FALSE(states.minimize || states.maximize || states.size || states.restore);
    EXPECT_TRUE(states.move && states.close);
    EXPECT_FALSE(Frame().IsSkinMaximized());
}

}  // namespace

int main(int argc, char** argv)
{
    // The input scripts wait for menu and sizing states of this thread, so it has to be noted
    // before a test runs.
    g_uiThread = GetCurrentThreadId();
    const int relaunched = RelaunchOnOwnDesktop();
    // Zero or more is the exit code to pass on, with no tests run in this process. A negative
    // value means that the tests run here.
    if (relaunched >= 0)
        return relaunched;
    // Comes before the tests because loading a picture may go through the platform's OLE decoder.
    CoInitialize(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    // Kept in a variable so that COM and the desktop can be shut down before the result is
    // returned.
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    // Our desktop's window covers the whole display: close it now rather
    // than when Wine notices that the desktop is unused.
    PostMessageA(GetDesktopWindow(), WM_CLOSE, 0, 0);
    return result;
}
