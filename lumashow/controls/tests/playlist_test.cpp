// The playlist and its header in a real dialog: rows in every state and the
// header checked by the pixels they paint, and real mouse input on them.
#include "test_controls.h"
#include "window_test_support.h"

#include "controls/playlist_ctrl.h"
#include "framework/dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr COLORREF kListBackground = 0xEFEBDE;
constexpr COLORREF kHeaderPicture = RGB(40, 90, 160);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The dialog the playlist lives in, noting what the list tells it.
class CPlaylistHost : public CDialog {
public:
    CPlaylistCtrl m_list;
    int m_doubleClicks = 0;
    int m_rightClicks = 0;
    int m_lastRow = -1;

    CPlaylistHost() : CDialog(IDD_PLAYLIST_TEST) { BindControl(IDC_PLAYLIST, m_list); }

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CDialog::GetDispatchTable(),
                                         {
                                             dispatch::Notify<&CPlaylistHost::OnDoubleClick>(NM_DBLCLK, IDC_PLAYLIST),
                                             dispatch::Notify<&CPlaylistHost::OnRightClick>(NM_RCLICK, IDC_PLAYLIST),
                                         }};
        return &table;
    }

private:
    LRESULT OnDoubleClick(NMHDR* header)
    {
        ++m_doubleClicks;
        m_lastRow = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
        return 0;
    }
    LRESULT OnRightClick(NMHDR* header)
    {
        ++m_rightClicks;
        m_lastRow = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
        return 0;
    }
};

const std::string kLongPath = "C:\\movies\\a folder with a long name\\another folder inside it\\"
                              "the movie with the longest name of all.amv";
const std::vector<std::string> kPaths = {"C:\\movies\\short.amv", kLongPath, "C:\\movies\\playing.amv",
                                         "C:\\movies\\other.amv"};

// One shown dialog for every test: closing a shown window costs Wine a moment.
class PlaylistTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_host = new CPlaylistHost;
        ASSERT_TRUE(s_host->Create(IDD_PLAYLIST_TEST));
        s_host->SetWindowPos(HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        ::SetForegroundWindow(*s_host);
        CPlaylistCtrl& list = s_host->m_list;
        list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        list.SetBkColor(kListBackground);
        list.InsertColumn(0, "File name", LVCFMT_LEFT, 200);
        list.InsertColumn(1, "Time", LVCFMT_LEFT, 60);
    }
    static void TearDownTestSuite()
    {
        delete s_host;  // destroys the window
        s_host = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_host, nullptr);
        CPlaylistCtrl& list = List();
        list.DeleteAllItems();
        list.SetColumnWidth(0, 200);
        list.SetColumnWidth(1, 60);
        for (size_t i = 0; i < kPaths.size(); ++i) {
            list.InsertItem(static_cast<int>(i), kPaths[i]);
            list.SetItemText(static_cast<int>(i), 1, std::to_string(i + 1) + ":05");
        }
        list.SetNowPlaying(2);
        s_host->m_doubleClicks = s_host->m_rightClicks = 0;
        s_host->m_lastRow = -1;
        PumpPending();
    }
    void TearDown() override
    {
        MouseButton(MOUSEEVENTF_LEFTUP);  // never leave a button down for the next test
        MouseMoveTo(POINT{1000, 700});    // nor the mouse over the list
    }

    CPlaylistCtrl& List() { return s_host->m_list; }
    RECT Row(int row, int area = LVIR_BOUNDS)
    {
        RECT rect{};
        List().GetItemRect(row, &rect, area);
        return rect;
    }
    RECT Cell(int row, int column)
    {
        RECT rect{};
        List().GetSubItemRect(row, column, LVIR_BOUNDS, &rect);
        if (column == 0)
            rect.right = rect.left + List().GetColumnWidth(0);
        return rect;
    }
    POINT ScreenPointIn(HWND hwnd, const RECT& rect)
    {
        POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ::ClientToScreen(hwnd, &point);
        return point;
    }
    void Select(int row, bool focusList)
    {
        List().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        List().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SetFocus(focusList ? List().m_hWnd : s_host->GetDlgItem(IDC_OTHER_FOCUS));
        List().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpPending();
    }
    // The pixels of the list, saved when the test sets CONTROLS_TEST_SHOTS to a folder.
    CWindowPixels Shot(const char* name)
    {
        CWindowPixels pixels(List());
        if (const char* folder = std::getenv("CONTROLS_TEST_SHOTS"))
            pixels.Save((std::string(folder) + "\\" + name + ".bmp").c_str());
        return pixels;
    }

    static CPlaylistHost* s_host;
};
CPlaylistHost* PlaylistTest::s_host = nullptr;

// A few pixels above the text's middle inside a cell stay clear of any glyph
// of these texts only at the cell's top and at its far right.
POINT QuietPoint(const RECT& cell)
{
    return POINT{cell.right - 3, cell.top + 1};
}

TEST_F(PlaylistTest, RowsShowSelectionWithAndWithoutFocusAndTheNowPlayingRowInGreen)
{
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF buttonFace = ::GetSysColor(COLOR_BTNFACE);
    const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    const COLORREF windowText = ::GetSysColor(COLOR_WINDOWTEXT);
    ASSERT_NE(highlight, buttonFace);

    struct Case {
        int selectedRow;
        bool focus;
        const char* shot;
    };
    for (const Case& c : {Case{0, true, "selected_focused"}, Case{0, false, "selected_unfocused"},
                          Case{2, true, "playing_selected_focused"}}) {
        SCOPED_TRACE(c.shot);
        Select(c.selectedRow, c.focus);
        ASSERT_EQ(::GetFocus() == List().m_hWnd, c.focus);
        const CWindowPixels pixels = Shot(c.shot);
        const COLORREF selection = c.focus ? highlight : buttonFace;
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const bool selected = row == c.selectedRow;
            const RECT time = Cell(row, 1);
            const RECT label = Row(row, LVIR_LABEL);
            const POINT quietTime = QuietPoint(time), quietLabel = QuietPoint(label);
            EXPECT_EQ(pixels.At(quietTime.x, quietTime.y), selected ? selection : kListBackground);
            EXPECT_EQ(pixels.At(quietLabel.x, quietLabel.y), selected ? selection : kListBackground);

            // Text: green on the now-playing row, a light green that reads on
            // the highlight when it is selected with the focus; highlight text
            // on another row selected with the focus; else window text.
            const COLORREF nowPlaying = selected && c.focus ? CPlaylistCtrl::kNowPlayingSelectedTextColour
                                                             : CPlaylistCtrl::kNowPlayingTextColour;
            const COLORREF text = row == 2 ? nowPlaying : (selected && c.focus ? highlightText : windowText);
            EXPECT_GT(pixels.Count(time, text), 5) << "text colour of the time cell";
            EXPECT_GT(pixels.Count(label, text), 20) << "text colour of the path";
            if (row != 2) {
                EXPECT_EQ(pixels.Count(label, CPlaylistCtrl::kNowPlayingTextColour), 0);
                EXPECT_EQ(pixels.Count(label, CPlaylistCtrl::kNowPlayingSelectedTextColour), 0);
            }
        }
    }
}

TEST_F(PlaylistTest, TextsTooWideForTheirCellEndInDotsInsideTheCell)
{
    Select(3, false);
    const CWindowPixels pixels = Shot("long_text");
    const RECT label = Row(1, LVIR_LABEL);
    const RECT time = Cell(1, 1);
    // Between the grid lines above and below, and left of the one between the cells.
    const RECT textArea{label.left + 2, label.top + 1, label.right - 2, label.bottom - 1};
    const RECT upToGrid{textArea.left, textArea.top, time.left - 1, textArea.bottom};
    // The shortened path reaches close to the end of its area and no further,
    // and nothing spills into the time cell's left padding.
    const int rightmost = pixels.RightmostOther(upToGrid, kListBackground);
    EXPECT_LT(rightmost, textArea.right);
    EXPECT_GT(rightmost, textArea.right - 12);
    EXPECT_EQ(pixels.CountOther(RECT{time.left + 1, textArea.top, time.left + 6, textArea.bottom}, kListBackground), 0);
    // It ends in three dots: three separate runs of drawn columns, each at
    // most two pixels high.
    int runs = 0;
    bool inRun = false;
    for (int x = rightmost - 9; x <= rightmost; ++x) {
        const int drawn = pixels.CountOther(RECT{x, textArea.top, x + 1, textArea.bottom}, kListBackground);
        EXPECT_LE(drawn, 2) << "column " << x << " holds more than a dot";
        runs += drawn > 0 && !inRun;
        inRun = drawn > 0;
    }
    EXPECT_EQ(runs, 3) << "the path ends in \"...\"";
    // The row keeps the whole path.
    EXPECT_EQ(List().GetItemText(1, 0), kLongPath);
}

TEST_F(PlaylistTest, ACellTooNarrowForAnyCharacterShowsTheFirstOneUnclipped)
{
    List().SetColumnWidth(1, 8);  // 6 px padding each side: no room at all
    Select(3, false);
    const CWindowPixels pixels = Shot("narrow_cell");
    const RECT time = Cell(0, 1);
    ASSERT_EQ(time.right - time.left, 8);
    // "1" starts 6 px into the cell and runs on past its right edge (the
    // grid line) into the empty area right of the last column.
    const RECT past{time.right + 1, time.top + 1, time.right + 8, time.bottom - 1};
    EXPECT_GT(pixels.CountOther(past, kListBackground), 2);
    EXPECT_LT(
        pixels.RightmostOther(RECT{time.right + 1, time.top + 1, time.right + 40, time.bottom - 1}, kListBackground),
        time.right + 10)
        << "more than the first character";
}

TEST_F(PlaylistTest, NowPlayingRowMovesAndClears)
{
    List().SetNowPlaying(0);
    Select(3, false);
    CWindowPixels pixels = Shot("now_playing_moved");
    EXPECT_GT(pixels.Count(Row(0), CPlaylistCtrl::kNowPlayingTextColour), 20);
    EXPECT_EQ(pixels.Count(Row(2), CPlaylistCtrl::kNowPlayingTextColour), 0);

    List().SetNowPlaying(-1);
    List().UpdateWindow();  // only what SetNowPlaying invalidated is drawn
    pixels = Shot("now_playing_none");
    EXPECT_EQ(List().GetNowPlaying(), -1);
    EXPECT_EQ(pixels.Count(RECT{0, 0, pixels.Width(), pixels.Height()}, CPlaylistCtrl::kNowPlayingTextColour), 0);
}

TEST_F(PlaylistTest, HeaderItemsShowThePictureWithWhiteTitlesAndASeparator)
{
    CSkinHeaderCtrl& header = List().GetSkinHeader();
    ASSERT_TRUE(header.IsWindow());
    ASSERT_EQ(header.m_hWnd, List().GetHeaderCtrl());
    header.RedrawWindow();
    const CWindowPixels pixels(header);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    RECT first{}, second{};
    ASSERT_TRUE(header.GetItemRect(0, &first));
    ASSERT_TRUE(header.GetItemRect(1, &second));
    for (const RECT& item : {first, second}) {
        const int middle = (item.top + item.bottom) / 2;
        EXPECT_EQ(pixels.At(item.left, item.top), kHeaderPicture);  // picture from the very corner
        EXPECT_EQ(pixels.At(item.left + 2, item.bottom - 1), kHeaderPicture);
        EXPECT_EQ(pixels.At(item.right - 1, middle), shadow);  // separator column
        EXPECT_EQ(pixels.At(item.right - 2, middle), kHeaderPicture);
        EXPECT_GT(pixels.Count(item, kWhite), 10) << "white title";
        EXPECT_EQ(pixels.Count(RECT{item.left, item.top, item.left + 5, item.bottom}, kWhite), 0) << "5 px inset";
    }
    // The bar goes on to the right of the last item, without text.
    const RECT rest{second.right, 0, pixels.Width(), pixels.Height()};
    ASSERT_LT(rest.left, rest.right);
    EXPECT_EQ(pixels.CountOther(RECT{rest.left, rest.top, rest.right, rest.bottom}, kHeaderPicture), 0);
}

TEST_F(PlaylistTest, HeaderTitleNarrowerThanItsColumnIsCutWithAnEllipsis)
{
    List().SetColumnWidth(1, 24);  // far narrower than "Time" plus its 5 px insets
    CSkinHeaderCtrl& header = List().GetSkinHeader();
    header.RedrawWindow();
    const CWindowPixels pixels(header);
    if (const char* folder = std::getenv("CONTROLS_TEST_SHOTS"))
        pixels.Save((std::string(folder) + "\\header_narrow.bmp").c_str());
    RECT item{};
    ASSERT_TRUE(header.GetItemRect(1, &item));
    // The title shrinks to what fits (here only the ellipsis, a few
    // anti-aliased dots) and stays inside the 5 px insets.
    EXPECT_GT(pixels.CountOther(RECT{item.left + 5, item.top + 1, item.right - 5, item.bottom - 1}, kHeaderPicture), 2);
    EXPECT_EQ(pixels.CountOther(RECT{item.right - 5, item.top + 1, item.right - 1, item.bottom - 1}, kHeaderPicture),
              0);
    EXPECT_EQ(pixels.CountOther(RECT{item.left, item.top + 1, item.left + 5, item.bottom - 1}, kHeaderPicture), 0);
}

TEST(SkinHeaderFont, WesternMenuFontsGiveWayToTahomaOthersKeepTheirFace)
{
    struct Case {
        BYTE menuCharset;
        bool tahoma;
        const char* face;
    };
    const Case cases[] = {
        {ANSI_CHARSET, true, "Tahoma"},        {DEFAULT_CHARSET, true, "Tahoma"},
        {SYMBOL_CHARSET, true, "Tahoma"},      {ANSI_CHARSET, false, "MS Sans Serif"},
        {GB2312_CHARSET, true, "Menu Face"},   {CHINESEBIG5_CHARSET, false, "Menu Face"},
        {SHIFTJIS_CHARSET, true, "Menu Face"},
    };
    for (const Case& c : cases) {
        LOGFONTA menu{};
        menu.lfHeight = -12;
        menu.lfWeight = FW_BOLD;
        menu.lfItalic = TRUE;
        menu.lfCharSet = c.menuCharset;
        lstrcpynA(menu.lfFaceName, "Menu Face", LF_FACESIZE);
        const LOGFONTA font = HeaderFontFrom(menu, GB2312_CHARSET, c.tahoma);
        EXPECT_STREQ(font.lfFaceName, c.face) << int(c.menuCharset) << " " << c.tahoma;
        EXPECT_EQ(font.lfHeight, -12);
        EXPECT_EQ(font.lfWeight, FW_BOLD);
        EXPECT_EQ(font.lfItalic, TRUE);
        EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);  // the screen's, whatever the menu's
    }
}

TEST_F(PlaylistTest, HeaderDrawsTheItemUnderAHeldButtonPressed)
{
    CSkinHeaderCtrl& header = List().GetSkinHeader();
    RECT first{}, second{};
    ASSERT_TRUE(header.GetItemRect(0, &first));
    ASSERT_TRUE(header.GetItemRect(1, &second));
    MouseMoveTo(ScreenPointIn(header, first));
    ASSERT_TRUE(PumpUntil([&] { return header.GetHoverItem() == 0; }));
    MouseMoveTo(ScreenPointIn(header, second));
    ASSERT_TRUE(PumpUntil([&] { return header.GetHoverItem() == 1; }));

    MouseMoveTo(ScreenPointIn(header, first));
    ASSERT_TRUE(PumpUntil([&] { return header.GetHoverItem() == 0; }));
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return header.IsPressed(); }));
    header.RedrawWindow();
    const CWindowPixels pixels(header);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const int middle = (first.top + first.bottom) / 2;
    EXPECT_EQ(pixels.At(first.left, middle), shadow);  // shadow frame all round
    EXPECT_EQ(pixels.At(first.left + 10, first.top), shadow);
    EXPECT_EQ(pixels.At(first.left + 1, first.top + 1), kHeaderPicture);  // picture moved by one pixel
    EXPECT_EQ(pixels.At(second.left, middle), kHeaderPicture);            // the other item is not pressed
    EXPECT_EQ(pixels.At(second.left + 10, second.top), kHeaderPicture);

    MouseButton(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil([&] { return !header.IsPressed(); }));

    // Leaving the header drops the hover item.
    ASSERT_TRUE(PumpUntil([&] { return header.GetHoverItem() == 0; }));
    MouseMoveTo(ScreenPointIn(List(), Cell(3, 1)));
    EXPECT_TRUE(PumpUntil([&] { return header.GetHoverItem() == -1; }));
}

TEST_F(PlaylistTest, DoubleAndRightClicksOnARowReachTheParent)
{
    MouseClickAt(ScreenPointIn(List(), Cell(3, 1)), MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 2);
    ASSERT_TRUE(PumpUntil([&] { return s_host->m_doubleClicks > 0; }));
    EXPECT_EQ(s_host->m_doubleClicks, 1);
    EXPECT_EQ(s_host->m_lastRow, 3);

    MouseClickAt(ScreenPointIn(List(), Cell(1, 0)), MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    ASSERT_TRUE(PumpUntil([&] { return s_host->m_rightClicks > 0; }));
    EXPECT_EQ(s_host->m_rightClicks, 1);
    EXPECT_EQ(s_host->m_lastRow, 1);
    EXPECT_EQ(s_host->m_doubleClicks, 1);
}

// What the drag looked like from inside its loop.
struct DragWatch {
    HWND list = nullptr;
    bool seen = false;
    HCURSOR cursor = nullptr;
    int ticks = 0;
};
DragWatch g_drag;

void CALLBACK WatchDrag(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_drag.ticks;
    HWND capture = ::GetCapture();
    const bool dragLoop = capture && capture != g_drag.list && ::GetParent(capture) != g_drag.list;
    if (dragLoop && !g_drag.seen) {
        // The drag loop holds the mouse: move on a little, let it show its
        // cursor, then drop.
        g_drag.seen = true;
        POINT at{};
        ::GetCursorPos(&at);
        MouseMoveTo(POINT{at.x + 3, at.y + 3});
    } else if (dragLoop && !g_drag.cursor && g_drag.ticks > 0) {
        g_drag.cursor = ::GetCursor();
        MouseButton(MOUSEEVENTF_LEFTUP);
    } else if (g_drag.ticks > 100) {
        MouseButton(MOUSEEVENTF_LEFTUP);  // give up after 2 s
    }
}

TEST_F(PlaylistTest, DraggingARowShowsTheDragCursorAndChangesNothing)
{
    const POINT start = ScreenPointIn(List(), Cell(0, 0));
    g_drag = DragWatch{};
    g_drag.list = List();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, WatchDrag);
    MouseMoveTo(start);
    MouseButton(MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; step <= 6; ++step)
        MouseMoveTo(POINT{start.x + 4 * step, start.y + 6 * step});
    const bool ended = PumpUntil([] { return (g_drag.cursor && !::GetCapture()) || g_drag.ticks > 100; });
    PumpPending();
    ::KillTimer(nullptr, timer);

    ASSERT_TRUE(ended);
    EXPECT_TRUE(g_drag.seen) << "no drag loop held the mouse";
    EXPECT_NE(g_drag.cursor, ::LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(::GetCapture(), nullptr);
    ASSERT_EQ(List().GetItemCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(List().GetItemText(row, 0), kPaths[static_cast<size_t>(row)]);
}

TEST_F(PlaylistTest, FirstColumnKeepsTheAlignmentAskedFor)
{
    CPlaylistHost host;  // not shown: its rows are drawn off screen
    ASSERT_TRUE(host.Create(IDD_PLAYLIST_TEST));
    CPlaylistCtrl& list = host.m_list;
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    list.SetBkColor(kListBackground);
    list.InsertColumn(0, "File name", LVCFMT_RIGHT, 200);
    list.InsertColumn(1, "Time", LVCFMT_CENTER, 60);
    HDITEMA item{};
    item.mask = HDI_FORMAT;
    ASSERT_TRUE(list.GetSkinHeader().GetItem(0, &item));
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
    ASSERT_TRUE(list.GetSkinHeader().GetItem(1, &item));
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_CENTER);

    // The row is drawn after the alignments asked for, not the platform's left.
    list.InsertItem(0, "C:\\a.amv");
    list.SetItemText(0, 1, "1:05");
    RECT row{}, label{};
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    ASSERT_TRUE(list.GetItemRect(0, &label, LVIR_LABEL));
    const CWindowPixels pixels = CWindowPixels::Drawn(row.right, row.bottom, [&](HDC dc) {
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_LISTVIEW;
        draw.itemID = 0;
        draw.itemAction = ODA_DRAWENTIRE;
        draw.hwndItem = list;
        draw.hDC = dc;
        draw.rcItem = row;
        list.DrawItem(draw);
    });
    const RECT pathArea{label.left + 2, row.top, label.right - 2, row.bottom};
    const int pathRight = pixels.RightmostOther(pathArea, kListBackground);
    EXPECT_GT(pathRight, pathArea.right - 4) << "right-aligned path";
    EXPECT_EQ(pixels.CountOther(RECT{pathArea.left, row.top, pathArea.left + 100, row.bottom}, kListBackground), 0);
    const RECT timeArea{206, row.top, 254, row.bottom};  // the second cell less 6 px each side
    const int timeRight = pixels.RightmostOther(timeArea, kListBackground);
    int timeLeft = timeArea.left;
    while (timeLeft < timeArea.right &&
           pixels.CountOther(RECT{timeLeft, row.top, timeLeft + 1, row.bottom}, kListBackground) == 0)
        ++timeLeft;
    EXPECT_LE(std::abs((timeLeft - timeArea.left) - (timeArea.right - 1 - timeRight)), 2) << "centred time";
    host.DestroyWindow();
}

}  // namespace
