// Control wrappers, menus and GDI owners on a modeless copy of the test
// dialog.
#include "test_resources.h"

#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/gdi.h"
#include "framework/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh modeless dialog, with the list and slider wrappers subclassed onto the
// controls that the dialog template creates. Create returns at once, so the test body can drive
// the controls directly. A fatal failure in SetUp skips the test body, but GoogleTest still calls
// TearDown.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dialog.Create(IDD_TEST_MAIN));
        ASSERT_TRUE(m_list.SubclassDlgItem(IDC_TEST_LIST, m_dialog));
        ASSERT_TRUE(m_slider.SubclassDlgItem(IDC_TEST_SLIDER, m_dialog));
    }
    // Destroys the child controls with the dialog while the wrapper members are still alive.
    void TearDown() override { m_dialog.DestroyWindow(); }

    CDialog m_dialog{IDD_TEST_MAIN};
    CListCtrl m_list;
    CSliderCtrl m_slider;
};

TEST_F(ControlsTest, ListViewColumnsItemsAndSubItemTexts)
{
    EXPECT_EQ(m_list.InsertColumn(0, "File name", LVCFMT_LEFT, 200), 0);
    EXPECT_EQ(m_list.InsertColumn(1, "Time", LVCFMT_LEFT, 80), 1);
    EXPECT_EQ(m_list.GetColumnCount(), 2);
    EXPECT_EQ(m_list.GetColumnWidth(0), 200);
    EXPECT_EQ(m_list.GetColumnOrder(), (std::vector<int>{0, 1}));

    CHeaderCtrl header;
    // The list view owns its header window, so the wrapper is attached only for these checks and
    // detached again before it goes out of scope.
    header.Attach(m_list.GetHeaderCtrl());
    EXPECT_EQ(header.GetItemCount(), 2);
    EXPECT_EQ(header.GetItemText(1), "Time");
    RECT headerItem{};
    EXPECT_TRUE(header.GetItemRect(0, &headerItem));
    EXPECT_EQ(headerItem.right - headerItem.left, 200);
    HDHITTESTINFO hit{};
    // A point 5 pixels inside the left edge and halfway down, clear of the divider at the right
    // end of the 200-pixel column, so the hit is on item 0.
    hit.pt = POINT{headerItem.left + 5, (headerItem.top + headerItem.bottom) / 2};
    EXPECT_EQ(header.HitTest(&hit), 0);
    header.Detach();

    // Longer than the first 256-byte read: the text must come back whole.
    const std::string longPath = "C:\\" + std::string(600, 'p') + ".amv";
    // The long path has 3 + 600 + 4 = 607 characters and sits between two short ones, so text left
    // over from a long read would show up in the row after it.
    const std::vector<std::string> paths = {"C:\\a.amv", longPath, "C:\\c.amv"};
    for (const std::string& path : paths) {
        // Inserting at the current count appends, and the returned row is used for the second
        // column: the third path becomes row 2 with the time "2:05".
        const int row = m_list.InsertItem(m_list.GetItemCount(), path);
        EXPECT_TRUE(m_list.SetItemText(row, 1, std::to_string(row) + ":05"));
    }
    ASSERT_EQ(m_list.GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(m_list.GetItemText(row, 0), paths[static_cast<size_t>(row)]);
        EXPECT_EQ(m_list.GetItemText(row, 1), std::to_string(row) + ":05");
    }
    EXPECT_TRUE(m_list.DeleteItem(0));
    // Deleting row 0 moves the later rows up by one, so the long path is now at index 0.
    EXPECT_EQ(m_list.GetItemText(0, 0), longPath);
    EXPECT_TRUE(m_list.DeleteAllItems());
    EXPECT_EQ(m_list.GetItemCount(), 0);
}

TEST_F(ControlsTest, ListViewSelectionRectanglesColoursAndExtendedStyles)
{
    m_list.InsertColumn(0, "File name", LVCFMT_LEFT, 120);
    m_list.InsertColumn(1, "Time", LVCFMT_LEFT, 60);
    for (int i = 0; i < 4; ++i)
        m_list.InsertItem(i, "row " + std::to_string(i));

    // The last argument is the mask of bits to change; other state bits, such as focus, are left
    // alone. Selecting rows 1 and 3 together also depends on the list allowing multiple selection.
    EXPECT_TRUE(m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(m_list.GetSelectedCount(), 2u);
    EXPECT_EQ(m_list.GetSelectedItems(), (std::vector<int>{1, 3}));
    // The search begins after the given index, so starting from selected row 1 yields 3 and not 1.
    EXPECT_EQ(m_list.GetNextItem(1, LVNI_SELECTED), 3);
    EXPECT_EQ(m_list.GetItemState(3, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));

    RECT bounds{}, label{}, second{}, cell{};
    ASSERT_TRUE(m_list.GetItemRect(0, &bounds, LVIR_BOUNDS));
    ASSERT_TRUE(m_list.GetItemRect(0, &label, LVIR_LABEL));
    ASSERT_TRUE(m_list.GetItemRect(1, &second, LVIR_BOUNDS));
    ASSERT_TRUE(m_list.GetSubItemRect(0, 1, LVIR_BOUNDS, &cell));
    EXPECT_GT(label.right, label.left);
    EXPECT_GE(label.left, bounds.left);
    EXPECT_LE(label.right, bounds.right);
    EXPECT_EQ(second.top, bounds.bottom);  // rows follow each other
    // For a subitem other than 0, the bounds cover just that cell, so the width equals the 60
    // given to the column.
    EXPECT_EQ(cell.right - cell.left, 60);

    EXPECT_TRUE(m_list.SetBkColor(RGB(10, 20, 30)));
    EXPECT_EQ(m_list.GetBkColor(), RGB(10, 20, 30));
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // 0x21 is the grid line bit (0x1) plus the full row select bit (0x20); masking ignores other
    // extended styles the control may have.
    EXPECT_EQ(m_list.GetExtendedStyle() & 0x21u, 0x21u);
}

TEST_F(ControlsTest, TrackBarRangePositionAndThumb)
{
    m_slider.SetRange(0, 100, true);
    EXPECT_EQ(m_slider.GetRangeMin(), 0);
    EXPECT_EQ(m_slider.GetRangeMax(), 100);
    m_slider.SetPos(0);
    // Measured at the minimum as a baseline, since the exact thumb pixels depend on the theme and
    // the control's size.
    const RECT atStart = m_slider.GetThumbRect();
    m_slider.SetPos(80);
    EXPECT_EQ(m_slider.GetPos(), 80);
    const RECT later = m_slider.GetThumbRect();
    EXPECT_GT(atStart.right, atStart.left);
    EXPECT_GT(later.left, atStart.left);  // the thumb moved right
    m_slider.SetPos(500);                 // clamped to the range
    EXPECT_EQ(m_slider.GetPos(), 100);
}

TEST_F(ControlsTest, ToolTipToolsTextDelayAndActivation)
{
    CToolTipCtrl tips;
    HWND button = m_dialog.GetDlgItem(IDC_REFLECT_BUTTON);
    ASSERT_TRUE(tips.Create(button));
    RECT client{};
    ::GetClientRect(button, &client);
    // A tool is identified by its window together with its id, here 1, and the later text calls
    // must pass the same pair.
    EXPECT_TRUE(tips.AddTool(button, "Play", client, 1));
    EXPECT_EQ(tips.GetToolCount(), 1);
    EXPECT_EQ(tips.GetToolText(button, 1), "Play");
    // Changes the text of the existing tool; the count checked below must stay at 1.
    tips.UpdateTipText("Pause", button, 1);
    EXPECT_EQ(tips.GetToolText(button, 1), "Pause");
    EXPECT_EQ(tips.GetToolCount(), 1);
    tips.SetDelayTime(400);
    // Asks the tooltip window itself, so the delay is known to have reached the control.
    EXPECT_EQ(tips.SendMessage(TTM_GETDELAYTIME, TTDT_INITIAL), 400);
    tips.Activate(false);
    tips.Activate(true);
    // A hand-built mouse move at client position (2, 2), inside the tool's rectangle. It is handed
    // straight to RelayEvent and never enters a message queue.
    MSG move{button, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2), ::GetTickCount(), {0, 0}};
    tips.RelayEvent(&move);  // accepted without a tool window of its own
    EXPECT_TRUE(tips.DestroyWindow());
}

// Controls that paint through their parent's notifications.
class CCustomDrawnSlider : public CSliderCtrl {
public:
    std::vector<DWORD> m_stages;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        // Chained to the slider's own table, with one entry for the notification that the parent
        // sends back to the control.
        static const DispatchTable table{
            CSliderCtrl::GetDispatchTable(),
            {
                dispatch::ReflectedNotify<&CCustomDrawnSlider::OnCustomDraw>(NM_CUSTOMDRAW),
            }};
        return &table;
    }

private:
    // The reply steers the next stages: CDDS_PREPAINT is answered with a request for item
    // notifications, and without that no CDDS_ITEMPREPAINT would arrive. Later stages answer
    // CDRF_SKIPDEFAULT, which suppresses the default drawing of that part.
    bool OnCustomDraw(NMHDR* header, LRESULT* result)
    {
        // The cast holds because NMCUSTOMDRAW begins with the NMHDR that the notification points
        // to.
        const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
        m_stages.push_back(draw->dwDrawStage);
        *result = draw->dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : CDRF_SKIPDEFAULT;
        return true;
    }
};

class COwnerDrawnButton : public CButton {
public:
    int m_draws = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CButton::GetDispatchTable(),
                                         {
                                             dispatch::ReflectedMessage<&COwnerDrawnButton::OnDrawItem>(WM_DRAWITEM),
                                         }};
        return &table;
    }

private:
    bool OnDrawItem(WPARAM, LPARAM lParam, LRESULT* result)
    {
        // WM_DRAWITEM goes to the parent with this structure in lParam; reflection brings it here,
        // where the button paints in the device context and rectangle supplied.
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        CDC dc(item->hDC);
        dc.FillSolidRect(item->rcItem, RGB(0, 128, 0));
        ++m_draws;
        *result = TRUE;
        return true;
    }
};

TEST(ControlPainting, RealPaintsReachTheControlsThroughReflection)
{
    CDialog dialog(IDD_TEST_MAIN);
    CCustomDrawnSlider slider;
    COwnerDrawnButton button;
    // Binding comes before Create, so the wrappers are in place when the dialog's controls come
    // into being.
    dialog.BindControl(IDC_TEST_SLIDER, slider);
    dialog.BindControl(IDC_OWNERDRAW_BUTTON, button);
    ASSERT_TRUE(dialog.Create(IDD_TEST_MAIN));
    // A hidden window is not painted, so the dialog must be shown; SW_SHOWNOACTIVATE does this
    // without taking the focus.
    dialog.ShowWindow(SW_SHOWNOACTIVATE);
    // No message loop runs before the checks, so the painting has to take place inside these
    // calls.
    slider.RedrawWindow();
    button.RedrawWindow();

    ASSERT_FALSE(slider.m_stages.empty());
    EXPECT_EQ(slider.m_stages.front(), static_cast<DWORD>(CDDS_PREPAINT));
    EXPECT_NE(std::find(slider.m_stages.begin(), slider.m_stages.end(), static_cast<DWORD>(CDDS_ITEMPREPAINT)),
              slider.m_stages.end());  // asked for items, got them
    EXPECT_GE(button.m_draws, 1);
    dialog.DestroyWindow();
}

TEST(Menu, LoadSubmenuTextByCommandOrPositionAndChecks)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDM_TEST_POPUP));
    CMenu popup = menu.GetSubMenu(0);
    ASSERT_NE(popup.GetSafeHmenu(), nullptr);
    EXPECT_EQ(popup.GetMenuItemCount(), 3);
    EXPECT_EQ(popup.GetMenuItemID(1), static_cast<UINT>(ID_POPUP_SECOND));

    EXPECT_TRUE(popup.SetItemText(ID_POPUP_SECOND, "Zweite"));
    EXPECT_EQ(popup.GetItemText(ID_POPUP_SECOND), "Zweite");
    // By position, on the submenu item: the text changes, the submenu stays.
    EXPECT_TRUE(popup.SetItemText(2, "Forward", true));
    EXPECT_EQ(popup.GetItemText(2, true), "Forward");
    CMenu nested = popup.GetSubMenu(2);
    ASSERT_NE(nested.GetSafeHmenu(), nullptr);
    EXPECT_EQ(nested.GetMenuItemID(0), static_cast<UINT>(ID_POPUP_NESTED));

    nested.CheckItem(ID_POPUP_NESTED, true);
    // Queried through the top-level menu although the item sits two levels down.
    EXPECT_TRUE(menu.GetMenuState(ID_POPUP_NESTED) & MF_CHECKED);  // by command reaches submenus
    // The final true makes 0 a position; without it, 0 would be taken as a command id.
    nested.CheckItem(0, false, true);
    EXPECT_FALSE(menu.GetMenuState(ID_POPUP_NESTED) & MF_CHECKED);

    // The raw handle is kept so that the test can still ask Windows about the menu after its owner
    // has destroyed it.
    HMENU handle = menu.GetSafeHmenu();
    CMenu moved = std::move(menu);
    EXPECT_EQ(moved.GetSafeHmenu(), handle);
    moved.DestroyMenu();
    EXPECT_FALSE(::IsMenu(handle));
}

TEST(Gdi, OwnersReleaseInReverseOrderAndRestoreSelections)
{
    CClientDC screen(nullptr);
    ASSERT_NE(screen.GetSafeHdc(), nullptr);
    CMemoryDC memory(screen);
    ASSERT_NE(memory.GetSafeHdc(), nullptr);
    CBitmap canvas;
    // Made compatible with the screen and not the memory DC, which starts out with a monochrome
    // bitmap and would yield a canvas that cannot hold the colours read back below.
    ASSERT_TRUE(canvas.CreateCompatibleBitmap(screen, 16, 8));
    EXPECT_EQ(canvas.GetSize().cx, 16);
    EXPECT_EQ(canvas.GetSize().cy, 8);
    const HGDIOBJ original = ::GetCurrentObject(memory, OBJ_BITMAP);
    {
        // Selects the canvas for this block only. Leaving the block puts the original bitmap back,
        // which matters because GDI does not delete a bitmap that is still selected into a DC.
        CSelectObject use(memory, canvas);
        EXPECT_TRUE(use.Succeeded());
        EXPECT_EQ(::GetCurrentObject(memory, OBJ_BITMAP), static_cast<HGDIOBJ>(canvas));
        memory.FillSolidRect(RECT{0, 0, 16, 8}, RGB(255, 0, 0));
        memory.Draw3dRect(RECT{0, 0, 16, 8}, RGB(0, 255, 0), RGB(0, 0, 255));
        // On the 16 by 8 canvas, (5, 4) lies inside and keeps the red fill, (0, 0) is on the top
        // and left edge in the first colour, and (15, 7) is the last pixel of the bottom and right
        // edge in the second.
        EXPECT_EQ(::GetPixel(memory, 5, 4), RGB(255, 0, 0));
        EXPECT_EQ(::GetPixel(memory, 0, 0), RGB(0, 255, 0));
        EXPECT_EQ(::GetPixel(memory, 15, 7), RGB(0, 0, 255));
    }
    EXPECT_EQ(::GetCurrentObject(memory, OBJ_BITMAP), original);

    HBITMAP handle = canvas;
    CBitmap other(std::move(canvas));
    EXPECT_TRUE(canvas.IsNull());
    other.DeleteObject();
    BITMAP info{};
    // GetObject returns 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(::GetObjectA(handle, sizeof(info), &info), 0);  // really deleted

    CBrush brush;
    EXPECT_TRUE(brush.CreateSolidBrush(RGB(1, 2, 3)));
    CRgn region, other2;
    EXPECT_TRUE(region.CreateRectRgn(0, 0, 10, 10));
    EXPECT_TRUE(other2.CreateRectRgn(5, 5, 20, 20));
    // The squares overlap from (5, 5) to (10, 10), and their union is not a rectangle, hence
    // COMPLEXREGION. The region serves as both source and destination, which CombineRgn permits.
    EXPECT_EQ(region.CombineRgn(region, other2, RGN_OR), COMPLEXREGION);
}

}  // namespace
