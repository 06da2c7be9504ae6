// Dispatch tables, reflection, default processing and the current-message
// record, on windows the test creates itself.
#include "framework/controls.h"
#include "framework/wnd.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kButtonId = 10;
constexpr UINT kListId = 11;
constexpr UINT kMenuCommand = 500;

// A control that handles the notifications its parent receives about it.
class CReflectingButton : public CButton {
public:
    // When true, OnClicked returns false after counting, and the parent's own entry for the click
    // runs as well.
    bool m_passClickToParent = false;
    int m_clicks = 0;
    int m_customDraws = 0;
    int m_drawItems = 0;
    int m_colourRequests = 0;
    // A stock object, so nothing has to delete it. The colour test compares the message result
    // with this handle.
    HBRUSH m_brush = reinterpret_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        // Built on the first call and shared by all objects of the class. The base table is named
        // first, so messages without an entry here can still find one there.
        static const DispatchTable table{CButton::GetDispatchTable(),
                                         {
                                             dispatch::ReflectedCommand<&CReflectingButton::OnClicked>(BN_CLICKED),
                                             dispatch::ReflectedNotify<&CReflectingButton::OnCustomDraw>(NM_CUSTOMDRAW),
                                             dispatch::ReflectedMessage<&CReflectingButton::OnDrawItem>(WM_DRAWITEM),
                                             dispatch::ReflectedMessage<&CReflectingButton::OnCtlColor>(kAnyCtlColor),
                                         }};
        return &table;
    }

private:
    bool OnClicked()
    {
        ++m_clicks;
        // True means the click is used up here; false lets the parent have it too.
        return !m_passClickToParent;
    }
    bool OnCustomDraw(NMHDR*, LRESULT* result)
    {
        // The value stored through result becomes what the sender of WM_NOTIFY gets back, which
        // the test checks.
        ++m_customDraws;
        *result = CDRF_SKIPDEFAULT;
        return true;
    }
    bool OnDrawItem(WPARAM, LPARAM lParam, LRESULT* result)
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Counts only when the structure names this control's own window, so a request routed to
        // the wrong control would show as a missing count.
        if (item->hwndItem == m_hWnd)
            ++m_drawItems;
        *result = TRUE;
        return true;
    }
    bool OnCtlColor(WPARAM, LPARAM, LRESULT* result)
    {
        // One kAnyCtlColor entry serves the different WM_CTLCOLOR messages, so this count rises
        // for each of them.
        ++m_colourRequests;
        *result = reinterpret_cast<LRESULT>(m_brush);
        return true;
    }
};

// A list that looks at drags but leaves them to its parent as well.
class CDragWatchingList : public CListCtrl {
public:
    // Counts the drags seen here; the parent keeps its own record of the same notification.
    int m_dragStarts = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CListCtrl::GetDispatchTable(),
                                         {
                                             dispatch::ReflectedNotify<&CDragWatchingList::OnBeginDrag>(LVN_BEGINDRAG),
                                         }};
        return &table;
    }

private:
    bool OnBeginDrag(NMHDR*, LRESULT*)
    {
        ++m_dragStarts;
        // Declining leaves the result untouched and lets the parent's entry run.
        return false;
    }
};

// The middle layer of the inheritance tests. The derived class has its own entry for WM_APP + 3
// but none for WM_APP + 4, and the handlers' different return values show which one answered.
class CBaseWindow : public CWnd {
public:
    int m_baseOnlyCalls = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CWnd::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CBaseWindow::OnOverridden>(WM_APP + 3),
                                             dispatch::Message<&CBaseWindow::OnBaseOnly>(WM_APP + 4),
                                         }};
        return &table;
    }

private:
    LRESULT OnOverridden(WPARAM, LPARAM) { return 1; }
    LRESULT OnBaseOnly(WPARAM, LPARAM)
    {
        ++m_baseOnlyCalls;
        return 4;
    }
};

// The parent window under test. Its handlers mostly count or record what reached them, so a test
// sends a message and then reads the public members.
class CTestWindow : public CBaseWindow {
public:
    int m_commands = 0;
    int m_buttonClicks = 0;
    std::vector<UINT> m_listNotifications;
    // Shows that destroying the window reports its end exactly once.
    int m_postNcDestroyCalls = 0;
    // Filled by the handlers that look at the current-message record.
    MSG m_seenInHandler{};
    MSG m_seenAfterNestedSend{};
    // Time and position as the system itself reports them during the handler, for comparison with
    // the record.
    DWORD m_expectedTime = 0;
    DWORD m_expectedPos = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        // Command entries match an id alone, while Control and Notify entries match a code
        // together with a control id. That lets NM_CUSTOMDRAW have one handler for the list and
        // another for the button.
        static const DispatchTable table{
            CBaseWindow::GetDispatchTable(),
            {
                dispatch::Message<&CTestWindow::OnSum>(WM_APP + 1),
                dispatch::Message<&CTestWindow::OnDerivedOverride>(WM_APP + 3),
                dispatch::Message<&CTestWindow::OnNested>(WM_APP + 6),
                dispatch::Message<&CTestWindow::OnQueued>(WM_APP + 7),
                dispatch::Message<&CTestWindow::OnSetText>(WM_SETTEXT),
                dispatch::Command<&CTestWindow::OnMenuCommand>(kMenuCommand),
                dispatch::Control<&CTestWindow::OnButtonClicked>(BN_CLICKED, kButtonId),
                dispatch::Notify<&CTestWindow::OnListRightClick>(NM_RCLICK, kListId),
                dispatch::Notify<&CTestWindow::OnListCustomDraw>(NM_CUSTOMDRAW, kListId),
                dispatch::Notify<&CTestWindow::OnListBeginDrag>(LVN_BEGINDRAG, kListId),
                dispatch::Notify<&CTestWindow::OnButtonCustomDraw>(NM_CUSTOMDRAW, kButtonId),
            }};
        return &table;
    }
    void PostNcDestroy() override { ++m_postNcDestroyCalls; }

private:
    // Adding both parameters shows in one result that each arrived and that the return value
    // travels back: 40 and 2 give 42.
    LRESULT OnSum(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam) + lParam; }
    LRESULT OnDerivedOverride(WPARAM, LPARAM) { return 2; }
    LRESULT OnNested(WPARAM, LPARAM)
    {
        // Copies the record, since it describes another message once this handler has returned.
        m_seenInHandler = CurrentMessage();
        return 0;
    }
    LRESULT OnQueued(WPARAM, LPARAM)
    {
        m_seenInHandler = CurrentMessage();
        // GetMessageTime and GetMessagePos describe the message last taken from the queue, so they
        // must be read here, before the next one is fetched.
        m_expectedTime = static_cast<DWORD>(::GetMessageTime());
        m_expectedPos = ::GetMessagePos();
        return 0;
    }
    // A nested message in the middle must not change what Default() passes on.
    LRESULT OnSetText(WPARAM, LPARAM)
    {
        SendMessage(WM_APP + 6, 1, 2);
        // Taken after the nested message has been handled: this copy shows whether the record went
        // back to WM_SETTEXT.
        m_seenAfterNestedSend = CurrentMessage();
        return Default();
    }
    void OnMenuCommand() { ++m_commands; }
    void OnButtonClicked() { ++m_buttonClicks; }
    LRESULT OnListRightClick(NMHDR* header)
    {
        m_listNotifications.push_back(header->code);
        // Differs from the 0 an unhandled notification yields, so the test can tell that this
        // handler's result was returned.
        return 42;
    }
    LRESULT OnListCustomDraw(NMHDR* header)
    {
        m_listNotifications.push_back(header->code);
        return CDRF_DODEFAULT;
    }
    LRESULT OnListBeginDrag(NMHDR* header)
    {
        m_listNotifications.push_back(header->code);
        return 0;
    }
    LRESULT OnButtonCustomDraw(NMHDR*)
    {
        // The entry exists to catch a reflected notification that the button has handled but that
        // still goes on to the parent.
        ADD_FAILURE() << "the button consumed NM_CUSTOMDRAW; the parent must not see it";
        return 0;
    }
};

// A control whose default processing turns a double-click into a press.
class CDoubleClickAsPressButton : public CButton {
protected:
    // Only the message number changes: a double-click and a press carry the same key flags and
    // position. The button then sees a press, and the release that follows completes a click.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONDBLCLK)
            message = WM_LBUTTONDOWN;
        return CButton::DefWindowProc(message, wParam, lParam);
    }
};

// Makes its button owner-drawn before it is taken over.
class COwnerDrawOnAttachButton : public CButton {
public:
    bool m_preSubclassRan = false;

protected:
    void PreSubclassWindow() override
    {
        m_preSubclassRan = true;
        // The button type is a number within the BS_TYPEMASK bits, not a set of flags, so the old
        // type has to be cleared before BS_OWNERDRAW goes in.
        ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    }
};

// Takes WM_COMMAND as a plain message, so it records the code of each one in order of arrival,
// whatever control id it carries.
class CountingParent : public CWnd {
public:
    std::vector<UINT> m_buttonCodes;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CWnd::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CountingParent::OnCommand>(WM_COMMAND),
                                         }};
        return &table;
    }

private:
    LRESULT OnCommand(WPARAM wParam, LPARAM)
    {
        // The high word holds the notification code, the low word the control's id.
        m_buttonCodes.push_back(HIWORD(wParam));
        return 0;
    }
};

// Gives each test a fresh parent with a system button and list view as children. The children
// start as bare handles with no object attached; a test that needs reflection attaches its own
// control object.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list view's window class has to be registered before SetUp can create one.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        // A fatal failure in SetUp keeps the test body from running on a missing window.
        ASSERT_TRUE(m_window.CreateEx(0, nullptr, "dispatch test", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}, nullptr));
        // For a child window the menu argument carries the control id, which the dispatch entries
        // match against.
        m_buttonHwnd = ::CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 5, 5, 60, 20,
                                         m_window, reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
        m_listHwnd = ::CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 5, 30, 200, 100,
                                       m_window, reinterpret_cast<HMENU>(kListId), nullptr, nullptr);
        ASSERT_NE(m_buttonHwnd, nullptr);
        ASSERT_NE(m_listHwnd, nullptr);
    }

    LRESULT SendNotify(HWND from, UINT id, UINT code)
    {
        // The header can live on the stack because SendMessage returns only after the handlers
        // have finished with it.
        NMHDR header{from, id, code};
        return m_window.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }

    // Fixture members outlive a test's local variables, so a control object attached in a test
    // detaches while this parent object still exists.
    CTestWindow m_window;
    HWND m_buttonHwnd = nullptr;
    HWND m_listHwnd = nullptr;
};

TEST_F(WindowTest, EachKindOfDispatchEntryReachesItsHandler)
{
    EXPECT_EQ(CWnd::FromHandle(m_window), &m_window);
    EXPECT_EQ(m_window.SendMessage(WM_APP + 1, 40, 2), 42);            // message
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kMenuCommand, 0), 0);  // menu command
    // Menus send 0 in the high word and accelerators 1, both without a control handle. One Command
    // entry must take both, hence the count of 2.
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kMenuCommand, 1), 0);  // accelerator
    EXPECT_EQ(m_window.m_commands, 2);
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(m_buttonHwnd));
    m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, BN_SETFOCUS), reinterpret_cast<LPARAM>(m_buttonHwnd));
    EXPECT_EQ(m_window.m_buttonClicks, 1);                      // other codes from the same control do not match
    EXPECT_EQ(SendNotify(m_listHwnd, kListId, NM_RCLICK), 42);  // WM_NOTIFY result from the handler
    // Same window but id 12, for which there is no entry: default processing answers 0 and nothing
    // is added to the recorded list.
    EXPECT_EQ(SendNotify(m_listHwnd, kListId + 1, NM_RCLICK), 0);
    EXPECT_EQ(m_window.m_listNotifications, std::vector<UINT>{NM_RCLICK});
}

TEST_F(WindowTest, DerivedEntriesComeFirstAndBaseEntriesStillWork)
{
    // Both tables have an entry for WM_APP + 3; the result would be 1 if the base entry won.
    EXPECT_EQ(m_window.SendMessage(WM_APP + 3), 2);
    EXPECT_EQ(m_window.SendMessage(WM_APP + 4), 4);
    EXPECT_EQ(m_window.m_baseOnlyCalls, 1);
}

TEST_F(WindowTest, UnhandledMessagesGetDefaultProcessing)
{
    // WM_SETTEXT's handler passes it on with Default(), after a nested message.
    m_window.SetWindowText("new title");
    // Holds only if Default() passed on WM_SETTEXT and not the nested WM_APP + 6.
    EXPECT_EQ(m_window.GetWindowText(), "new title");
    EXPECT_EQ(m_window.m_seenInHandler.message, static_cast<UINT>(WM_APP + 6));
    EXPECT_EQ(m_window.m_seenInHandler.wParam, 1u);
    EXPECT_EQ(m_window.m_seenInHandler.lParam, 2);
    EXPECT_EQ(m_window.m_seenAfterNestedSend.message, static_cast<UINT>(WM_SETTEXT));
    EXPECT_EQ(m_window.m_seenAfterNestedSend.hwnd, m_window.m_hWnd);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_window.m_seenAfterNestedSend.lParam)), "new title");
}

TEST_F(WindowTest, QueuedMessagesFillTheWholeCurrentMessageRecord)
{
    // Posted rather than sent, because only a message taken from the queue brings its own time and
    // cursor position.
    ASSERT_TRUE(m_window.PostMessage(WM_APP + 7, 5, 6));
    // Other messages may be ahead in the queue, so it pumps until the handler has run. Peeking
    // first avoids waiting on an empty queue, and the limit of 100 bounds the loop.
    for (int i = 0; i < 100 && m_window.m_seenInHandler.message != WM_APP + 7; ++i) {
        MSG peek;
        if (!::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE))
            break;
        ASSERT_TRUE(PumpMessage());
    }
    const MSG& seen = m_window.m_seenInHandler;
    EXPECT_EQ(seen.message, static_cast<UINT>(WM_APP + 7));
    EXPECT_EQ(seen.hwnd, m_window.m_hWnd);
    EXPECT_EQ(seen.wParam, 5u);
    EXPECT_EQ(seen.lParam, 6);
    EXPECT_EQ(seen.time, m_window.m_expectedTime);
    // Compares each coordinate as 16 bits, the way GetMessagePos packs them, so negative positions
    // match too: -5 becomes 0xFFFB on both sides.
    EXPECT_EQ(MAKELONG(seen.pt.x, seen.pt.y), static_cast<LONG>(m_window.m_expectedPos));
}

// A window-procedure hook in front of the object, as a skin puts there: it
// passes on whatever the record says after a nested message has been handled.
WNDPROC g_procedureBehindHook = nullptr;

// The nested send comes back through this same hook, but only WM_SETTEXT sends one, so it goes
// just one level deep. The record is read after that send, so the right message is forwarded only
// if the inner scope put the outer one back.
LRESULT CALLBACK PassOnHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CCurrentMessageScope scope(hwnd, message, wParam, lParam);
    if (message == WM_SETTEXT)
        ::SendMessageA(hwnd, WM_APP + 6, 1, 2);
    const MSG& current = CurrentMessage();
    return ::CallWindowProcA(g_procedureBehindHook, current.hwnd, current.message, current.wParam, current.lParam);
}

TEST_F(WindowTest, AHookInFrontPassesOnItsOwnMessageAfterANestedOne)
{
    // The hook calls through this global, so it must hold the earlier procedure before any message
    // arrives. The last line of the test puts that procedure back.
    g_procedureBehindHook =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PassOnHook)));
    m_window.SetWindowText("hooked");
    EXPECT_EQ(m_window.GetWindowText(), "hooked");
    EXPECT_EQ(m_window.m_seenAfterNestedSend.message, static_cast<UINT>(WM_SETTEXT));
    ::SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_procedureBehindHook));
}

TEST_F(WindowTest, ReflectedCommandGoesToTheControlAndToTheParentOnlyWhenItSaysSo)
{
    CReflectingButton button;
    ASSERT_TRUE(button.SubclassWindow(m_buttonHwnd));
    struct Case {
        bool passToParent;
        int parentClicks;
    };
    // The same objects serve both cases, so the counters are reset each time. The button counts
    // one click in both, the parent only in the second.
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        button.m_clicks = 0;
        m_window.m_buttonClicks = 0;
        button.m_passClickToParent = c.passToParent;
        m_window.SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(m_buttonHwnd));
        EXPECT_EQ(button.m_clicks, 1) << "pass to parent " << c.passToParent;
        EXPECT_EQ(m_window.m_buttonClicks, c.parentClicks) << "pass to parent " << c.passToParent;
    }
    // A real click produced by the button itself takes the same path.
    button.m_clicks = 0;
    // m_passClickToParent is still true from the last case, so the parent is expected to count
    // this click too.
    m_window.m_buttonClicks = 0;
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.m_clicks, 1);
    EXPECT_EQ(m_window.m_buttonClicks, 1);
}

TEST_F(WindowTest, ReflectedNotifyDrawItemAndColourMessagesReachTheControl)
{
    CReflectingButton button;
    ASSERT_TRUE(button.SubclassWindow(m_buttonHwnd));

    // Also covers the parent: its handler for this notification reports a failure if it is
    // reached.
    EXPECT_EQ(SendNotify(m_buttonHwnd, kButtonId, NM_CUSTOMDRAW), CDRF_SKIPDEFAULT);
    EXPECT_EQ(button.m_customDraws, 1);

    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = kButtonId;
    // The button's handler compares this handle with its own, so without it the draw request would
    // not be counted.
    item.hwndItem = m_buttonHwnd;
    EXPECT_EQ(m_window.SendMessage(WM_DRAWITEM, kButtonId, reinterpret_cast<LPARAM>(&item)), TRUE);
    EXPECT_EQ(button.m_drawItems, 1);

    HDC dc = ::GetDC(m_buttonHwnd);
    // Two different messages reach the one colour handler, which gives the count of 2 below.
    for (UINT message : {WM_CTLCOLORBTN, WM_CTLCOLORSTATIC}) {
        EXPECT_EQ(m_window.SendMessage(message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_buttonHwnd)),
                  reinterpret_cast<LRESULT>(button.m_brush));
    }
    ::ReleaseDC(m_buttonHwnd, dc);
    EXPECT_EQ(button.m_colourRequests, 2);
}

TEST_F(WindowTest, ReflectedBeginDragThatDeclinesAlsoReachesTheParent)
{
    CDragWatchingList list;
    ASSERT_TRUE(list.SubclassWindow(m_listHwnd));
    // LVN_BEGINDRAG comes with an NMLISTVIEW, which begins with the NMHDR, so the full structure
    // is passed and not just a header.
    NMLISTVIEW drag{};
    drag.hdr = NMHDR{m_listHwnd, kListId, LVN_BEGINDRAG};
    m_window.SendMessage(WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&drag));
    EXPECT_EQ(list.m_dragStarts, 1);
    // The list has no NM_CUSTOMDRAW entry, so the parent gets that one alone.
    SendNotify(m_listHwnd, kListId, NM_CUSTOMDRAW);
    // The drag is here because the list declined it, the custom draw because the list has no entry
    // for it; the order is that of sending.
    EXPECT_EQ(m_window.m_listNotifications, (std::vector<UINT>{LVN_BEGINDRAG, NM_CUSTOMDRAW}));
}

TEST_F(WindowTest, OverriddenDefaultProcessingTurnsADoubleClickIntoAPress)
{
    struct Case {
        bool overridden;
        std::vector<UINT> expectedCodes;
    };
    const Case cases[] = {
        {false, {BN_DOUBLECLICKED}},  // an owner-drawn button reports the double-click only
        {true, {BN_CLICKED}},         // treated as a press, the release clicks
    };
    for (const Case& c : cases) {
        // A new parent for each case starts with no recorded codes. The button object is declared
        // after it and so is destroyed first.
        CountingParent parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 60}, nullptr));
        HWND hwnd = ::CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 0, 40, 20, parent,
                                      reinterpret_cast<HMENU>(7), nullptr, nullptr);
        CDoubleClickAsPressButton button;
        // Without this step the system's own button procedure handles the double-click, which is
        // the comparison case.
        if (c.overridden) {
            ASSERT_TRUE(button.SubclassWindow(hwnd));
        }
        ::SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
        ::SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        std::vector<UINT> codes;
        for (UINT code : parent.m_buttonCodes) {
            // Other notifications, such as focus changes, also arrive as WM_COMMAND; only the two
            // codes that tell the cases apart are compared.
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED)
                codes.push_back(code);
        }
        EXPECT_EQ(codes, c.expectedCodes) << "overridden " << c.overridden;
    }
}

TEST_F(WindowTest, PreSubclassHookRunsBeforeTheControlIsTakenOver)
{
    COwnerDrawOnAttachButton button;
    ASSERT_TRUE(button.SubclassDlgItem(kButtonId, m_window));
    EXPECT_TRUE(button.m_preSubclassRan);
    // The fixture created a BS_PUSHBUTTON, so the owner-drawn type can only come from the hook.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_EQ(CWnd::FromHandle(m_buttonHwnd), &button);
}

TEST_F(WindowTest, UnsubclassingRestoresTheProcedureAndDestructionEndsTheBinding)
{
    // Read before anything is attached, as the reference for what the destructor must restore.
    const LONG_PTR original = ::GetWindowLongPtrA(m_buttonHwnd, GWLP_WNDPROC);
    {
        CReflectingButton button;
        ASSERT_TRUE(button.SubclassWindow(m_buttonHwnd));
        EXPECT_NE(::GetWindowLongPtrA(m_buttonHwnd, GWLP_WNDPROC), original);
        EXPECT_FALSE(CReflectingButton().SubclassWindow(m_buttonHwnd));  // one object per window
    }                                                                    // the destructor gives the window back
    EXPECT_EQ(::GetWindowLongPtrA(m_buttonHwnd, GWLP_WNDPROC), original);
    EXPECT_EQ(CWnd::FromHandle(m_buttonHwnd), nullptr);

    CReflectingButton button;
    ASSERT_TRUE(button.SubclassWindow(m_buttonHwnd));
    // Kept separately because m_window.m_hWnd becomes null on destruction, while the lookup below
    // needs the old value.
    HWND window = m_window.m_hWnd;
    EXPECT_TRUE(m_window.DestroyWindow());
    EXPECT_EQ(m_window.m_hWnd, nullptr);
    EXPECT_EQ(button.m_hWnd, nullptr);  // children end their binding too
    EXPECT_EQ(CWnd::FromHandle(window), nullptr);
    EXPECT_EQ(m_window.m_postNcDestroyCalls, 1);
}

// PreTranslateMessage along the parent chain of a queued message.
class CKeyWatcher : public CWnd {
public:
    // Points to a list the test owns and several watchers share, so the order of entries is the
    // order of the walk. It must be set before a key message arrives.
    std::vector<std::pair<CKeyWatcher*, WPARAM>>* m_log = nullptr;
    bool m_consume = false;

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN)
            m_log->emplace_back(this, msg->wParam);
        // The key has been logged by now, so a watcher that consumes it still appears in the list.
        return m_consume && msg->message == WM_KEYDOWN;
    }
};

TEST(PreTranslate, WalksFromTheTargetUpToItsTopLevelWindow)
{
    std::vector<std::pair<CKeyWatcher*, WPARAM>> log;
    CKeyWatcher top, child, other;
    top.m_log = child.m_log = other.m_log = &log;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD, RECT{0, 0, 50, 50}, top, 1));
    // An owned popup: its owner is not a parent and must not be walked.
    ASSERT_TRUE(other.CreateEx(0, nullptr, "owned", WS_POPUP, RECT{0, 0, 50, 50}, top));

    struct Case {
        CKeyWatcher* target;
        bool childConsumes;
        std::vector<std::pair<CKeyWatcher*, WPARAM>> expected;
    };
    // The child is asked before its parent. When it consumes the key, top is not asked, and a walk
    // from the owned popup stays with the popup itself.
    const Case cases[] = {
        {&child, false, {{&child, 'A'}, {&top, 'A'}}},
        {&child, true, {{&child, 'A'}}},
        {&other, false, {{&other, 'A'}}},
    };
    for (const Case& c : cases) {
        log.clear();
        child.m_consume = c.childConsumes;
        // Built by hand and never queued; the walk starts from the window named in it.
        MSG msg{c.target->m_hWnd, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
        // Only the child ever consumes, and only in the second case, so the walk's result must
        // equal that case's flag.
        EXPECT_EQ(WalkPreTranslateTree(&msg), c.childConsumes);
        EXPECT_EQ(log, c.expected);
    }
}

}  // namespace
