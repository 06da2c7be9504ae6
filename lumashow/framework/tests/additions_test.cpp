// What the window code calls beyond plain binding: drawing helpers, window
// queries, typed dispatch entries, dropped files, OLE drag and drop, the
// program folder and help routes, the full-range slider.
#include "test_resources.h"

#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/dropped_files.h"
#include "framework/gdi.h"
#include "framework/ole.h"
#include "framework/win_app.h"
#include "pump.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 32 x 32 white surface to draw on.
class CCanvas {
public:
    CCanvas() : m_screen(nullptr), m_memory(m_screen)
    {
        // Compatible with the screen, not with m_memory: a new memory context holds a monochrome
        // bitmap, and a bitmap made to match it would lose the colours the tests compare.
        m_bitmap.CreateCompatibleBitmap(m_screen, 32, 32);
        // Held through a pointer because the selection can be made only once the bitmap exists,
        // which is in the constructor body.
        m_select = std::make_unique<CSelectObject>(m_memory, m_bitmap);
        m_memory.FillSolidRect(RECT{0, 0, 32, 32}, RGB(255, 255, 255));
    }
    CDC& DC() { return m_memory; }
    COLORREF At(int x, int y) const { return ::GetPixel(m_memory, x, y); }

private:
    // The order of these members matters. m_memory is built from m_screen, and destruction runs
    // backwards, so the selection ends before the bitmap and the contexts it refers to are
    // destroyed.
    CClientDC m_screen;
    CMemoryDC m_memory;
    CBitmap m_bitmap;
    std::unique_ptr<CSelectObject> m_select;
};

TEST(GdiAdditions, ClipRectanglesAndRegionsLimitDrawing)
{
    CCanvas canvas;
    CDC& dc = canvas.DC();
    // Taking the left 16 columns off a 32 x 32 surface leaves one rectangle, x from 16 up to 32,
    // hence SIMPLEREGION rather than COMPLEXREGION.
    EXPECT_EQ(dc.ExcludeClipRect(RECT{0, 0, 16, 32}), SIMPLEREGION);
    RECT box = dc.GetClipBox();
    EXPECT_EQ(box.left, 16);
    EXPECT_EQ(box.right, 32);
    dc.FillSolidRect(RECT{0, 0, 32, 32}, RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(8, 8), RGB(255, 255, 255));  // excluded
    EXPECT_EQ(canvas.At(24, 8), RGB(255, 0, 0));

    CRgn corner;
    ASSERT_TRUE(corner.CreateRectRgn(0, 0, 4, 4));
    EXPECT_EQ(dc.SelectClipRgn(corner), SIMPLEREGION);  // replaces the clip; the region stays ours
    dc.FillSolidRect(RECT{0, 0, 32, 32}, RGB(0, 0, 255));
    // Pixel (1, 1) lay in the part excluded earlier. Blue here shows that the new region did not
    // merely intersect the old clip, which would have left nothing to draw on.
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(8, 8), RGB(255, 255, 255));
    EXPECT_EQ(dc.SelectClipRgn(nullptr), SIMPLEREGION);  // whole surface again
    box = dc.GetClipBox();
    EXPECT_EQ(box.right, 32);
    EXPECT_EQ(box.left, 0);
}

TEST(GdiAdditions, FramesFocusRectanglesAndIcons)
{
    CCanvas canvas;
    CDC& dc = canvas.DC();
    CBrush black;
    ASSERT_TRUE(black.CreateSolidBrush(RGB(0, 0, 0)));
    dc.FrameRect(RECT{2, 2, 10, 10}, black);
    // The right and bottom of a RECT are exclusive, so the one-pixel frame runs from 2 to 9 and
    // (9, 9) is its last corner.
    EXPECT_EQ(canvas.At(2, 5), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(9, 9), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));  // a frame, not a fill

    // The focus frame is drawn by XOR: twice leaves the surface as it was.
    const RECT focus{12, 12, 30, 30};
    dc.DrawFocusRect(focus);
    // The focus frame is dotted, so some of the 18 pixels in its top row may stay white; one
    // changed pixel is enough.
    int changed = 0;
    for (int x = 12; x < 30; ++x)
        changed += canvas.At(x, 12) != RGB(255, 255, 255);
    EXPECT_GT(changed, 0);
    dc.DrawFocusRect(focus);
    for (int x = 12; x < 30; ++x)
        EXPECT_EQ(canvas.At(x, 12), RGB(255, 255, 255)) << x;

    HICON icon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_ERROR));
    ASSERT_NE(icon, nullptr);
    CCanvas normal, disabled;
    EXPECT_TRUE(normal.DC().DrawIconEx(0, 0, icon, 32, 32));
    EXPECT_TRUE(disabled.DC().DrawDisabledIcon(0, 0, icon, 32, 32));
    // Each count runs over 32 x 32 = 1024 pixels. The bound of 100 is loose because the artwork of
    // the system icon differs between systems.
    int drawn = 0, differs = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            drawn += normal.At(x, y) != RGB(255, 255, 255);
            differs += normal.At(x, y) != disabled.At(x, y);
        }
    }
    EXPECT_GT(drawn, 100);    // the icon is there
    EXPECT_GT(differs, 100);  // and the embossed one is not the same picture
}

TEST(GdiAdditions, PointFontsAreMeasuredInTenthsOfAPoint)
{
    CClientDC screen(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(80, "MS Sans Serif"));
    LOGFONTA description{};
    ASSERT_NE(::GetObjectA(font, sizeof(description), &description), 0);
    // 720 is 72 points per inch times ten: 80 * 96 / 720 = 10.67, which MulDiv rounds to 11. The
    // minus sign asks for character height instead of cell height.
    EXPECT_EQ(description.lfHeight, -::MulDiv(80, dpi, 720));  // 8 pt: 11 pixels at 96 dpi
    EXPECT_STREQ(description.lfFaceName, "MS Sans Serif");
}

TEST(GdiAdditions, SaveAndPaletteScopesPutTheDeviceContextBack)
{
    CCanvas canvas;
    CDC& dc = canvas.DC();
    const HGDIOBJ palette = ::GetCurrentObject(dc, OBJ_PAL);
    {
        // Locals are destroyed in reverse order: the palette selection ends first, then the
        // palette itself goes, and the saved state comes last.
        CSaveDC saved(dc);
        dc.ExcludeClipRect(RECT{0, 0, 32, 32});
        CPalette halftone(::CreateHalftonePalette(dc));
        ASSERT_FALSE(halftone.IsNull());
        CSelectPalette select(dc, halftone);
        EXPECT_TRUE(select.Succeeded());
        EXPECT_EQ(::GetCurrentObject(dc, OBJ_PAL), static_cast<HGDIOBJ>(halftone));
    }
    EXPECT_EQ(::GetCurrentObject(dc, OBJ_PAL), palette);
    // The whole surface was excluded inside the scope, so a right edge of 32 can only come from
    // the clip having been restored.
    EXPECT_EQ(dc.GetClipBox().right, 32);
}

// Windows: queries and operations of CWnd.
class CMouseWindow : public CWnd {
public:
    // One log for three handlers, in order of arrival. The first value is the key flags for a
    // button press, the hit-test code for a non-client press and 0 for a hit test.
    std::vector<std::pair<UINT, POINT>> m_points;
    UINT m_drawnId = 0;
    int m_leaves = 0;
    // Default handling would answer HTCLIENT inside a borderless popup, so HTCAPTION in a reply
    // shows that OnHitTest gave it.
    LRESULT m_hitResult = HTCAPTION;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        // Built on the first call and shared by all objects of the class, so it may hold only
        // handlers, no per-object state. The base table is linked in first; without it the entries
        // of CWnd would be cut off.
        static const DispatchTable table{CWnd::GetDispatchTable(),
                                         {
                                             dispatch::Mouse<&CMouseWindow::OnButtonDown>(WM_LBUTTONDOWN),
                                             dispatch::NcMouse<&CMouseWindow::OnNcButtonDown>(WM_NCLBUTTONDOWN),
                                             dispatch::HitTest<&CMouseWindow::OnHitTest>(),
                                             dispatch::DrawItem<&CMouseWindow::OnDrawItem>(),
                                             dispatch::Notify<&CMouseWindow::OnCustomDraw>(NM_CUSTOMDRAW, 7),
                                             dispatch::Message<&CMouseWindow::OnMouseLeave>(WM_MOUSELEAVE),
                                         }};
        return &table;
    }

private:
    void OnButtonDown(UINT keys, POINT point) { m_points.emplace_back(keys, point); }
    void OnNcButtonDown(UINT hitTest, POINT point) { m_points.emplace_back(hitTest, point); }
    LRESULT OnHitTest(POINT point)
    {
        m_points.emplace_back(0, point);
        return m_hitResult;
    }
    // The sum lets one number check both arguments: control 7 and item 100 give 107.
    void OnDrawItem(UINT id, DRAWITEMSTRUCT& item) { m_drawnId = id + item.itemID; }
    LRESULT OnCustomDraw(NMCUSTOMDRAW& draw) { return draw.dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : 0; }
    LRESULT OnMouseLeave(WPARAM, LPARAM)
    {
        ++m_leaves;
        return 0;
    }
};

// A control that takes its owner-draw and custom-draw requests by reference.
class CTypedControl : public CButton {
public:
    UINT m_drawnItem = 0;
    DWORD m_stage = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CButton::GetDispatchTable(),
                                         {
                                             dispatch::ReflectedDrawItem<&CTypedControl::DrawItem>(),
                                             dispatch::ReflectedNotify<&CTypedControl::OnCustomDraw>(NM_CUSTOMDRAW),
                                         }};
        return &table;
    }

private:
    void DrawItem(DRAWITEMSTRUCT& item) { m_drawnItem = item.itemID; }
    // The reply leaves through `result`; the test expects to get it back from the WM_NOTIFY sent
    // to the parent.
    bool OnCustomDraw(NMCUSTOMDRAW& draw, LRESULT& result)
    {
        m_stage = draw.dwDrawStage;
        result = CDRF_SKIPDEFAULT;
        return true;
    }
};

// Messages are sent, not posted, so the handlers have finished when each call returns and their
// records can be read without pumping. The second half checks who gets a control's requests before
// and after an object is bound to it.
TEST(TypedDispatch, MousePointsHitTestsAndRecordsReachHandlersTyped)
{
    CMouseWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "typed", WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    // Points are signed halves: (-3, 7) must not come out as (65533, 7).
    window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-3, 7));
    window.SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(1500, -20));
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(40, 50)), HTCAPTION);
    // An ASSERT, because the lines below index into the vector. The entries follow the order of
    // sending: button, non-client button, hit test.
    ASSERT_EQ(window.m_points.size(), 3u);
    EXPECT_EQ(window.m_points[0].first, static_cast<UINT>(MK_LBUTTON | MK_SHIFT));
    EXPECT_EQ(window.m_points[0].second.x, -3);
    EXPECT_EQ(window.m_points[0].second.y, 7);
    EXPECT_EQ(window.m_points[1].first, static_cast<UINT>(HTCAPTION));
    EXPECT_EQ(window.m_points[1].second.x, 1500);
    EXPECT_EQ(window.m_points[1].second.y, -20);
    EXPECT_EQ(window.m_points[2].second.x, 40);

    // For a child window the menu argument carries the control id. The 7 must agree with the
    // custom-draw entry of CMouseWindow and with the ids in both records below.
    HWND child = ::CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_OWNERDRAW, 0, 0, 20, 20, window,
                                   reinterpret_cast<HMENU>(7), nullptr, nullptr);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = 7;
    item.itemID = 100;
    item.hwndItem = child;
    // No C++ object is bound to the button yet, so the request ends at the parent's handler.
    EXPECT_EQ(window.SendMessage(WM_DRAWITEM, 7, reinterpret_cast<LPARAM>(&item)), TRUE);
    EXPECT_EQ(window.m_drawnId, 107u);
    NMCUSTOMDRAW draw{};
    draw.hdr = NMHDR{child, 7, static_cast<UINT>(NM_CUSTOMDRAW)};
    draw.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(window.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&draw)), CDRF_NOTIFYITEMDRAW);

    // The control's own typed entries take them first when it is bound.
    CTypedControl control;
    ASSERT_TRUE(control.SubclassWindow(child));
    item.itemID = 5;
    // Cleared so that a zero afterwards shows the parent's handler did not run.
    window.m_drawnId = 0;
    EXPECT_EQ(window.SendMessage(WM_DRAWITEM, 7, reinterpret_cast<LPARAM>(&item)), TRUE);
    EXPECT_EQ(control.m_drawnItem, 5u);
    EXPECT_EQ(window.m_drawnId, 0u);
    // CMouseWindow answers 0 at this stage, so CDRF_SKIPDEFAULT below can only be the control's
    // reply.
    draw.dwDrawStage = CDDS_ITEMPREPAINT;
    EXPECT_EQ(window.SendMessage(WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&draw)), CDRF_SKIPDEFAULT);
    EXPECT_EQ(control.m_stage, static_cast<DWORD>(CDDS_ITEMPREPAINT));
}

TEST(WindowAdditions, QueriesIconsRegionsAndTheTopLevelParent)
{
    CWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 150}, nullptr));
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 60}, top, 3));
    CWnd grandChild;
    ASSERT_TRUE(grandChild.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, RECT{1, 1, 20, 20}, child, 4));
    // Two levels have to be climbed from the grandchild, while a window already at the top gives
    // itself.
    EXPECT_EQ(grandChild.GetTopLevelParent(), top.m_hWnd);
    EXPECT_EQ(top.GetTopLevelParent(), top.m_hWnd);

    EXPECT_EQ(top.GetIcon(true), nullptr);
    HICON icon = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    // The flag picks one of two separate icon slots: filling the `true` slot must leave the
    // `false` one null.
    top.SetIcon(icon, true);
    EXPECT_EQ(top.GetIcon(true), icon);
    EXPECT_EQ(top.GetIcon(false), nullptr);

    top.ShowWindow(SW_SHOWNORMAL);
    EXPECT_FALSE(top.IsIconic());
    EXPECT_FALSE(top.IsZoomed());
    top.ShowWindow(SW_MAXIMIZE);
    EXPECT_TRUE(top.IsZoomed());
    top.ShowWindow(SW_MINIMIZE);
    EXPECT_TRUE(top.IsIconic());
    top.ShowWindow(SW_RESTORE);

    CRgn outline;
    ASSERT_TRUE(outline.CreateRectRgn(0, 0, 50, 40));
    ASSERT_TRUE(top.SetWindowRgn(outline.Detach(), false));  // the system owns it now
    CRgn copy;
    // GetWindowRgn copies into a region that already exists, so an empty one is made to receive
    // the outline.
    ASSERT_TRUE(copy.CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(::GetWindowRgn(top, copy), SIMPLEREGION);
    RECT bounds{};
    ::GetRgnBox(copy, &bounds);
    EXPECT_EQ(bounds.right, 50);
    EXPECT_EQ(bounds.bottom, 40);
    EXPECT_TRUE(top.SetWindowRgn(nullptr, false));
    // ERROR means that the window has no region at all; an empty region would give NULLREGION.
    EXPECT_EQ(::GetWindowRgn(top, copy), ERROR);
}

TEST(WindowAdditions, CenteringOverAWindowAndOnTheScreen)
{
    CWnd big, small;
    ASSERT_TRUE(big.CreateEx(0, nullptr, "big", WS_POPUP | WS_VISIBLE, RECT{100, 100, 500, 400}, nullptr));
    // For a popup the parent argument names the owner, which is the window CenterWindow uses when
    // it is given none.
    ASSERT_TRUE(small.CreateEx(0, nullptr, "small", WS_POPUP, RECT{0, 0, 100, 50}, big));
    small.CenterWindow();  // over its visible owner
    RECT rect = small.GetWindowRect();
    // The centre of `big` is (300, 250). Taking off half of 100 x 50 gives left 300 - 50 = 250 and
    // top 250 - 25 = 225.
    EXPECT_EQ(rect.left, 250);
    EXPECT_EQ(rect.top, 225);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoA(::MonitorFromWindow(big, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // The expected place is worked out from the monitor's work area, which leaves out the task
    // bar, so the test holds at any resolution.
    const RECT& area = monitor.rcWork;
    big.CenterWindow(::GetDesktopWindow());
    rect = big.GetWindowRect();
    // 400 and 300 are the size of `big`. A work area of 1920 x 1040 at the origin would give left
    // 760 and top 370.
    EXPECT_EQ(rect.left, (area.left + area.right - 400) / 2);
    EXPECT_EQ(rect.top, (area.top + area.bottom - 300) / 2);

    // Over a window near the edge it stays on the monitor.
    big.MoveWindow(area.right - 50, area.bottom - 20, 400, 300);
    // The centre of `big` now lies 150 pixels right of the work area and 130 below it. Plain
    // centring would put `small` outside, so it has to be pushed back until its edges touch the
    // border.
    small.CenterWindow(big);
    rect = small.GetWindowRect();
    EXPECT_EQ(rect.right, area.right);
    EXPECT_EQ(rect.bottom, area.bottom);
}

TEST(WindowAdditions, TabOrderAndWrappersOfWindowsNobodyBound)
{
    CDialog dialog(IDD_TEST_MAIN);
    ASSERT_TRUE(dialog.Create(IDD_TEST_MAIN));
    HWND list = dialog.GetDlgItem(IDC_TEST_LIST);
    HWND slider = dialog.GetDlgItem(IDC_TEST_SLIDER);
    // The list and the slider are neighbours in tab order, so a step forward from one and a step
    // back from the other must mirror each other.
    EXPECT_EQ(dialog.GetNextDlgTabItem(list), slider);
    EXPECT_EQ(dialog.GetNextDlgTabItem(slider, true), list);

    EXPECT_EQ(CWnd::FromHandle(list), nullptr);  // nothing bound
    // FromHandle finds only bound objects, whereas FromHandleAny makes a wrapper when there is
    // none and must return that same one on the next call.
    CWnd* wrapper = CWnd::FromHandleAny(list);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->m_hWnd, list);
    EXPECT_EQ(CWnd::FromHandleAny(list), wrapper);  // one wrapper per window
    EXPECT_EQ(wrapper->GetDlgCtrlID(), IDC_TEST_LIST);
    EXPECT_EQ(CWnd::FromHandleAny(dialog), &dialog);  // a bound window gives its object
    EXPECT_EQ(CWnd::FromHandleAny(nullptr), nullptr);
    dialog.DestroyWindow();
    // `list` still holds the value of a destroyed window. After this sweep a lookup must give
    // null, not the wrapper left from before.
    CWnd::DeleteStaleWrappers();
    EXPECT_EQ(CWnd::FromHandleAny(list), nullptr);
}

TEST(WindowAdditions, MouseLeaveIsReportedOnceTheMouseIsOutside)
{
    CMouseWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "leave", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr));
    // As a control does it: tracking starts while the mouse is inside, then
    // the mouse moves away.
    ::SetCursorPos(25, 25);
    ASSERT_TRUE(window.TrackMouseLeave());
    ::SetCursorPos(400, 400);
    // WM_MOUSELEAVE is posted to the queue, so the handler cannot run until messages are pumped.
    test_support::PumpUntil([&] { return window.m_leaves != 0; }, 5000);
    // One message uses up the tracking request, so a second leave would need another
    // TrackMouseLeave call.
    EXPECT_EQ(window.m_leaves, 1);
    // No tracking is pending any more, and cancelling is still expected to succeed.
    EXPECT_TRUE(window.CancelMouseLeave());
}

TEST(SliderRange, EndsBeyond32767Survive)
{
    CDialog dialog(IDD_TEST_MAIN);
    ASSERT_TRUE(dialog.Create(IDD_TEST_MAIN));
    CSliderCtrl slider;
    ASSERT_TRUE(slider.SubclassDlgItem(IDC_TEST_SLIDER, dialog));
    // TBM_SETRANGE packs both ends into 16-bit halves of one parameter, where 100000 would shrink
    // to 100000 - 65536 = 34464. The ends must therefore travel separately at full width.
    slider.SetRange(0, 100000, true);  // a movie of 27 hours
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 100000);
    slider.SetPos(70000);
    EXPECT_EQ(slider.GetPos(), 70000);
    // A negative start checks that the sign survives along with the width.
    slider.SetRange(-5, 40000);
    EXPECT_EQ(slider.GetRangeMin(), -5);
    EXPECT_EQ(slider.GetRangeMax(), 40000);
}

// A drop as the shell builds it: DROPFILES followed by zero-ended paths and
// an empty one.
HDROP MakeDrop(const std::vector<std::string>& paths, POINT point)
{
    // The extra byte is the empty path that closes the list, and each path adds its own zero.
    // "C:\a.amv" alone takes 8 + 1 + 1 = 10 bytes after the header.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& path : paths)
        bytes += path.size() + 1;
    // GMEM_ZEROINIT supplies the closing zero; the copy loop below does not write it.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = point;
    // Says that the paths are single-byte text, as copied below; TRUE would have them read as wide
    // characters.
    drop->fWide = FALSE;
    // The first byte behind the header, the same place that `pFiles` gives as an offset.
    char* text = reinterpret_cast<char*>(drop + 1);
    for (const std::string& path : paths) {
        memcpy(text, path.c_str(), path.size() + 1);
        text += path.size() + 1;
    }
    ::GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

TEST(DroppedFiles, PathsOfAnyLengthInOrderAndTheDropIsFinished)
{
    // 3 + 300 + 1 + 200 + 4 = 508 characters, well beyond MAX_PATH (260), so a fixed buffer of
    // that size would cut the path short.
    const std::string longPath = "C:\\" + std::string(300, 'd') + "\\" + std::string(200, 'f') + ".amv";
    const std::vector<std::string> paths = {"C:\\a.amv", longPath, "D:\\movie.AMV"};
    HDROP handle = MakeDrop(paths, POINT{12, 34});
    {
        // The inner scope ends the life of `drop` before the handle is examined below.
        CDropFiles drop(handle);
        EXPECT_EQ(drop.GetCount(), 3u);
        EXPECT_EQ(drop.Paths(), paths);
        EXPECT_EQ(drop.GetPath(1).size(), longPath.size());
        // Valid indexes are 0 to 2; one past the end gives an empty string.
        EXPECT_EQ(drop.GetPath(3), "");
        EXPECT_EQ(drop.GetPoint().x, 12);
        EXPECT_EQ(drop.GetPoint().y, 34);
    }
    EXPECT_EQ(::GlobalFlags(handle), static_cast<UINT>(GMEM_INVALID_HANDLE));  // DragFinish freed it
}

TEST(OleDragDrop, TheDropSourceFollowsTheButtonAndEscape)
{
    // The callbacks are called directly, without a drag loop, so each mix of button and Escape can
    // be set exactly.
    COleDropSource source;
    EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    // The button is still held here, so only Escape can account for the cancel.
    EXPECT_EQ(source.QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);

    COleDataSource data;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data.QueryGetData(&format), DV_E_FORMATETC);  // nothing to transfer
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data.EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC next{};
    // S_FALSE means that fewer items came back than the one asked for, so the list is empty.
    EXPECT_EQ(formats->Next(1, &next, nullptr), S_FALSE);
    // This enumerator is the shell's own object with a real reference count, unlike the drag
    // objects here, so it has to be released.
    formats->Release();
}

TEST(OleDragDrop, ADragWithoutTheButtonHeldEndsAtOnceWithNoEffect)
{
    // Declared before `data` and so destroyed after it: OLE stays initialised on this thread for
    // as long as the drag object exists.
    COleInitializer ole;
    ASSERT_TRUE(ole.Succeeded());
    COleDataSource data;
    // The drag loop asks the source at once; the button is up, so it drops
    // on nothing and returns.
    EXPECT_EQ(data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK),
              static_cast<DWORD>(DROPEFFECT_NONE));
}

// Help routes of the application object.
class CHelpRecordingApp : public CWinApp {
public:
    CHelpRecordingApp() : CWinApp("HelpTest") {}
    struct Request {
        HWND window;
        UINT command;
        ULONG_PTR data;
    };
    std::vector<Request> m_requests;
    // Recording in place of showing help lets the test see what each route passes on, without
    // starting a help viewer.
    bool ShowHelp(HWND window, UINT command, ULONG_PTR data) override
    {
        m_requests.push_back({window, command, data});
        return true;
    }
};

TEST(Application, ProgramFolderAndHelpRoutes)
{
    const std::string module = ModuleFileName();
    ASSERT_FALSE(module.empty());
    // The + 1 keeps the closing backslash, so a file name can be appended as it is: "X:\dir\a.exe"
    // gives "X:\dir\".
    const std::string folder = module.substr(0, module.find_last_of('\\') + 1);
    EXPECT_EQ(ProgramFolder(), folder);  // without an application object
    {
        CHelpRecordingApp app;
        EXPECT_EQ(app.m_programFolder, folder);
        EXPECT_EQ(ProgramFolder(), folder);
        app.m_programFolder = "X:\\elsewhere\\";  // the application object's value is the one read
        EXPECT_EQ(ProgramFolder(), "X:\\elsewhere\\");
        EXPECT_EQ(app.m_helpFilePath, folder + "HelpTest.hlp");

        CWnd main;
        ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
        app.m_pMainWnd = &main;
        // No window is named in this call, so the recorded request must carry the handle of the
        // main window.
        EXPECT_TRUE(app.WinHelp(0x50000 + 1003, HELP_CONTEXTPOPUP));
        // An invented handle: it only has to turn up unchanged in the recorded request.
        EXPECT_TRUE(app.WinHelpFor(reinterpret_cast<HWND>(0x99), HELP_CONTEXTMENU, 5));
        ASSERT_EQ(app.m_requests.size(), 2u);
        EXPECT_EQ(app.m_requests[0].window, main.m_hWnd);
        EXPECT_EQ(app.m_requests[0].command, static_cast<UINT>(HELP_CONTEXTPOPUP));
        EXPECT_EQ(app.m_requests[0].data, 0x50000u + 1003);
        EXPECT_EQ(app.m_requests[1].window, reinterpret_cast<HWND>(0x99));
        EXPECT_EQ(app.m_requests[1].command, static_cast<UINT>(HELP_CONTEXTMENU));
        // `main` was declared after `app` and is destroyed first, so without this line the
        // application object would be left pointing at a dead window.
        app.m_pMainWnd = nullptr;
    }
    // The changed value lived in the application object; once that is gone, the folder of the
    // module counts again.
    EXPECT_EQ(ProgramFolder(), folder);
}

}  // namespace
