// The window-procedure hook chain and its cooperation with the framework's
// own binding: order of the hooks, detaching in any place and at any time,
// destruction while hooked, and the current-message record around hooks.
#include "test_resources.h"

#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/subclass_wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kProbe = WM_APP + 1;      // every layer logs it and passes it on
constexpr UINT kNested = WM_APP + 2;     // sent from inside a handler
constexpr UINT kOwnAnswer = WM_APP + 9;  // answered by the window's own procedure only
constexpr LRESULT kOwnResult = 77;

using Log = std::vector<std::string>;

// The window's own procedure: answers kOwnAnswer, counts WM_NCDESTROY.
int g_ownNcDestroys = 0;
LRESULT CALLBACK OwnProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kOwnAnswer)
        return kOwnResult;
    if (message == WM_NCDESTROY)
        ++g_ownNcDestroys;
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

const char* OwnClass()
{
    static const char* const name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &OwnProcedure;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "HookChainTestOwn";
        ::RegisterClassA(&wc);
        return "HookChainTestOwn";
    }();
    return name;
}

WNDPROC ProcedureOf(HWND hwnd)
{
    return reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
}

class CLoggingHook : public CSubclassWnd {
public:
    CLoggingHook(const char* name, Log* log) : m_name(name), m_log(log) {}

    // Set by a test: runs inside the handler of `m_actOn` before PassOn.
    UINT m_actOn = 0;
    void (*m_action)(CLoggingHook& self) = nullptr;
    MSG m_seenAfterAction{};

    LRESULT OnHookedMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kProbe)
            m_log->push_back(m_name);
        if (message == m_actOn && m_action) {
            m_action(*this);
            m_seenAfterAction = CurrentMessage();
        }
        return CSubclassWnd::OnHookedMessage(message, wParam, lParam);
    }
    WNDPROC PreviousProcedure() const { return m_pOldWndProc; }

private:
    std::string m_name;
    Log* m_log;
};

// A bound check box that logs the probe and gives everything to its default.
class CLoggingButton : public CButton {
public:
    Log* m_log = nullptr;
    int m_postNcDestroys = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CButton::GetDispatchTable(),
                                         {dispatch::Message<&CLoggingButton::OnProbe>(kProbe)}};
        return &table;
    }
    void PostNcDestroy() override { ++m_postNcDestroys; }

private:
    LRESULT OnProbe(WPARAM, LPARAM)
    {
        m_log->push_back("bound");
        return Default();
    }
};

class HookChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ownNcDestroys = 0;
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "hooks", WS_POPUP, RECT{0, 0, 200, 100}, nullptr));
        m_check = ::CreateWindowExA(0, "BUTTON", "c", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 5, 5, 80, 20, m_parent,
                                    reinterpret_cast<HMENU>(1), nullptr, nullptr);
        m_own = ::CreateWindowExA(0, OwnClass(), "", WS_CHILD, 0, 30, 10, 10, m_parent, reinterpret_cast<HMENU>(2),
                                  nullptr, nullptr);
        ASSERT_NE(m_check, nullptr);
        ASSERT_NE(m_own, nullptr);
        m_checkProcedure = ProcedureOf(m_check);
        m_button.m_log = &m_log;
    }

    // The check box still works through whatever sits in its chain.
    bool CheckBoxAnswers(HWND hwnd)
    {
        ::SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        const bool checked = ::SendMessageA(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
        ::SendMessageA(hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
        return checked && ::SendMessageA(hwnd, BM_GETCHECK, 0, 0) == BST_UNCHECKED;
    }
    Log Probe(HWND hwnd)
    {
        m_log.clear();
        ::SendMessageA(hwnd, kProbe, 0, 0);
        return m_log;
    }

    Log m_log;
    CWnd m_parent;
    HWND m_check = nullptr;
    HWND m_own = nullptr;
    WNDPROC m_checkProcedure = nullptr;
    CLoggingButton m_button;
};

TEST_F(HookChainTest, LaterHooksSeeMessagesFirstAndPassThemDownToTheWindow)
{
    CLoggingHook first("first", &m_log), second("second", &m_log);
    ASSERT_TRUE(first.AttachTo(m_check));
    ASSERT_TRUE(second.AttachTo(m_check));
    EXPECT_EQ(CSubclassWnd::FindHead(m_check), &second);
    EXPECT_EQ(Probe(m_check), (Log{"second", "first"}));
    EXPECT_TRUE(CheckBoxAnswers(m_check));
    EXPECT_EQ(second.PreviousProcedure(), m_checkProcedure);  // shared by every hook of the window

    second.Detach();
    EXPECT_FALSE(second.IsAttached());
    EXPECT_EQ(CSubclassWnd::FindHead(m_check), &first);
    EXPECT_NE(ProcedureOf(m_check), m_checkProcedure);  // the chain procedure stays for the first hook
    EXPECT_EQ(Probe(m_check), (Log{"first"}));

    first.Detach();
    EXPECT_EQ(CSubclassWnd::FindHead(m_check), nullptr);
    EXPECT_EQ(ProcedureOf(m_check), m_checkProcedure);
    EXPECT_TRUE(CheckBoxAnswers(m_check));
}

TEST_F(HookChainTest, DetachingAnyLinkKeepsTheOthersInOrder)
{
    struct Case {
        int detach;  // index into {a, b, c}, attached in that order
        Log expected;
    };
    const Case cases[] = {{0, {"c", "b"}}, {1, {"c", "a"}}, {2, {"b", "a"}}};
    for (const Case& c : cases) {
        CLoggingHook a("a", &m_log), b("b", &m_log), d("c", &m_log);
        CLoggingHook* hooks[] = {&a, &b, &d};
        for (CLoggingHook* hook : hooks)
            ASSERT_TRUE(hook->AttachTo(m_check));
        hooks[c.detach]->Detach();
        EXPECT_EQ(Probe(m_check), c.expected) << "detached " << c.detach;
        EXPECT_TRUE(CheckBoxAnswers(m_check));
    }  // the rest detach in their destructors, in reverse order
    EXPECT_EQ(ProcedureOf(m_check), m_checkProcedure);
    EXPECT_EQ(CSubclassWnd::FindHead(m_check), nullptr);
}

TEST_F(HookChainTest, AttachingAgainMovesTheHookInsteadOfLoopingTheChain)
{
    CLoggingHook a("a", &m_log), b("b", &m_log);
    ASSERT_TRUE(a.AttachTo(m_check));
    ASSERT_TRUE(b.AttachTo(m_check));
    ASSERT_TRUE(a.AttachTo(m_check));  // to the front
    EXPECT_EQ(Probe(m_check), (Log{"a", "b"}));
    ASSERT_TRUE(a.AttachTo(m_own));  // to another window: leaves the first chain whole
    EXPECT_EQ(Probe(m_check), (Log{"b"}));
    EXPECT_EQ(Probe(m_own), (Log{"a"}));
    EXPECT_EQ(::SendMessageA(m_own, kOwnAnswer, 0, 0), kOwnResult);
}

TEST_F(HookChainTest, DestroyingAHookedWindowDetachesEveryHookAndTheWindowStillGetsNcDestroy)
{
    CLoggingHook a("a", &m_log), b("b", &m_log);
    ASSERT_TRUE(a.AttachTo(m_own));
    ASSERT_TRUE(b.AttachTo(m_own));
    EXPECT_EQ(::SendMessageA(m_own, kOwnAnswer, 0, 0), kOwnResult);
    ASSERT_TRUE(::DestroyWindow(m_own));
    EXPECT_EQ(g_ownNcDestroys, 1);
    EXPECT_FALSE(a.IsAttached());
    EXPECT_FALSE(b.IsAttached());
    EXPECT_EQ(CSubclassWnd::FindHead(m_own), nullptr);
}

TEST_F(HookChainTest, AHookMayDetachInsideItsHandlerAndStillPassTheMessageOn)
{
    const auto detachSelf = [](CLoggingHook& self) { self.Detach(); };
    // Alone on the window: the window's procedure comes back at once, and the
    // message in hand still reaches it.
    {
        CLoggingHook only("only", &m_log);
        only.m_actOn = WM_SETTEXT;
        only.m_action = detachSelf;
        ASSERT_TRUE(only.AttachTo(m_check));
        ::SetWindowTextA(m_check, "alone");
        EXPECT_FALSE(only.IsAttached());
        EXPECT_EQ(ProcedureOf(m_check), m_checkProcedure);
    }
    char text[32] = {};
    ::GetWindowTextA(m_check, text, sizeof(text));
    EXPECT_STREQ(text, "alone");

    // At the head of two: the one behind still sees this message and the next.
    CLoggingHook behind("behind", &m_log), head("head", &m_log);
    head.m_actOn = kProbe;
    head.m_action = detachSelf;
    ASSERT_TRUE(behind.AttachTo(m_check));
    ASSERT_TRUE(head.AttachTo(m_check));
    EXPECT_EQ(Probe(m_check), (Log{"head", "behind"}));
    EXPECT_EQ(Probe(m_check), (Log{"behind"}));
    EXPECT_TRUE(CheckBoxAnswers(m_check));
}

TEST_F(HookChainTest, AHookMayDestroyItsWindowInsideItsHandler)
{
    CLoggingHook behind("behind", &m_log), head("head", &m_log);
    head.m_actOn = kProbe;
    head.m_action = [](CLoggingHook& self) { ::DestroyWindow(self.GetHwnd()); };
    ASSERT_TRUE(behind.AttachTo(m_own));
    ASSERT_TRUE(head.AttachTo(m_own));
    ::SendMessageA(m_own, kProbe, 0, 0);  // passes on into a window that is gone: no crash
    EXPECT_FALSE(::IsWindow(m_own));
    EXPECT_EQ(g_ownNcDestroys, 1);
    EXPECT_FALSE(head.IsAttached());
    EXPECT_FALSE(behind.IsAttached());
}

TEST_F(HookChainTest, ANestedMessageDoesNotDisturbTheOuterPassOnAndTheRecordIsRestored)
{
    CLoggingHook hook("hook", &m_log);
    hook.m_actOn = WM_SETTEXT;
    hook.m_action = [](CLoggingHook& self) { ::SendMessageA(self.GetHwnd(), kNested, 3, 4); };
    ASSERT_TRUE(hook.AttachTo(m_check));

    MSG& record = CurrentMessage();
    const MSG sentinel{reinterpret_cast<HWND>(0x1234), WM_APP + 50, 5, 6, 789, {10, 20}};
    record = sentinel;
    ::SetWindowTextA(m_check, "outer");
    EXPECT_EQ(hook.m_seenAfterAction.message, static_cast<UINT>(WM_SETTEXT));
    EXPECT_EQ(hook.m_seenAfterAction.hwnd, m_check);
    char text[32] = {};
    ::GetWindowTextA(m_check, text, sizeof(text));
    EXPECT_STREQ(text, "outer");  // PassOn passed WM_SETTEXT, not the nested message
    // All seven fields are back as they were before the hooked call.
    EXPECT_EQ(record.hwnd, sentinel.hwnd);
    EXPECT_EQ(record.message, sentinel.message);
    EXPECT_EQ(record.wParam, sentinel.wParam);
    EXPECT_EQ(record.lParam, sentinel.lParam);
    EXPECT_EQ(record.time, sentinel.time);
    EXPECT_EQ(record.pt.x, sentinel.pt.x);
    EXPECT_EQ(record.pt.y, sentinel.pt.y);
    record = MSG{};
}

// Binding and hooks, in both orders of attachment.
TEST_F(HookChainTest, BindingAndHooksShareOneChainInEitherOrder)
{
    for (const bool bindFirst : {true, false}) {
        SCOPED_TRACE(bindFirst ? "bound, then hooked" : "hooked, then bound");
        CLoggingHook hook("hook", &m_log);
        if (bindFirst) {
            ASSERT_TRUE(m_button.SubclassWindow(m_check));
            ASSERT_TRUE(hook.AttachTo(m_check));
        } else {
            ASSERT_TRUE(hook.AttachTo(m_check));
            ASSERT_TRUE(m_button.SubclassWindow(m_check));
        }
        // Hooks always sit in front of the bound object.
        EXPECT_EQ(Probe(m_check), (Log{"hook", "bound"}));
        EXPECT_TRUE(CheckBoxAnswers(m_check));

        // The binding ends first: the hook still reaches the check box.
        m_button.UnsubclassWindow();
        EXPECT_EQ(CWnd::FromHandle(m_check), nullptr);
        EXPECT_EQ(Probe(m_check), (Log{"hook"}));
        EXPECT_TRUE(CheckBoxAnswers(m_check));
        hook.Detach();
        EXPECT_EQ(ProcedureOf(m_check), m_checkProcedure);

        // The hook leaves first: the binding goes on and later gives back
        // the check box's own procedure.
        ASSERT_TRUE(bindFirst ? m_button.SubclassWindow(m_check) : hook.AttachTo(m_check));
        ASSERT_TRUE(bindFirst ? hook.AttachTo(m_check) : m_button.SubclassWindow(m_check));
        hook.Detach();
        EXPECT_EQ(Probe(m_check), (Log{"bound"}));
        EXPECT_TRUE(CheckBoxAnswers(m_check));
        m_button.UnsubclassWindow();
        EXPECT_EQ(ProcedureOf(m_check), m_checkProcedure);
    }
}

TEST_F(HookChainTest, NcDestroyEndsBindingAndHooksInEitherOrder)
{
    for (const bool bindFirst : {true, false}) {
        SCOPED_TRACE(bindFirst ? "bound, then hooked" : "hooked, then bound");
        g_ownNcDestroys = 0;
        HWND own = ::CreateWindowExA(0, OwnClass(), "", WS_CHILD, 0, 0, 10, 10, m_parent, nullptr, nullptr, nullptr);
        CLoggingButton bound;
        bound.m_log = &m_log;
        CLoggingHook first("first", &m_log), second("second", &m_log);
        if (bindFirst) {
            ASSERT_TRUE(bound.SubclassWindow(own));
            ASSERT_TRUE(first.AttachTo(own));
        } else {
            ASSERT_TRUE(first.AttachTo(own));
            ASSERT_TRUE(bound.SubclassWindow(own));
        }
        ASSERT_TRUE(second.AttachTo(own));
        EXPECT_EQ(Probe(own), (Log{"second", "first", "bound"}));
        EXPECT_EQ(::SendMessageA(own, kOwnAnswer, 0, 0), kOwnResult);
        ASSERT_TRUE(::DestroyWindow(own));
        EXPECT_EQ(g_ownNcDestroys, 1);  // the window's own procedure saw it once
        EXPECT_EQ(bound.m_postNcDestroys, 1);
        EXPECT_EQ(bound.m_hWnd, nullptr);
        EXPECT_FALSE(first.IsAttached());
        EXPECT_FALSE(second.IsAttached());
        EXPECT_EQ(CSubclassWnd::FindHead(own), nullptr);
    }
}

// A procedure the framework does not know, put in front by hand.
WNDPROC g_behindForeign = nullptr;
LRESULT CALLBACK ForeignHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcA(g_behindForeign, hwnd, message, wParam, lParam);
}

TEST_F(HookChainTest, ABindingThatEndsBehindAForeignHookKeepsThePreviousProcedure)
{
    ASSERT_TRUE(m_button.SubclassWindow(m_check));
    g_behindForeign =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(m_check, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignHook)));
    m_button.UnsubclassWindow();
    EXPECT_EQ(ProcedureOf(m_check), &ForeignHook);  // not cut off
    EXPECT_TRUE(CheckBoxAnswers(m_check));          // and the check box's own procedure is still reached

    // Binding again reuses the framework procedure already in the chain.
    ASSERT_TRUE(m_button.SubclassWindow(m_check));
    EXPECT_EQ(Probe(m_check), (Log{"bound"}));
    EXPECT_TRUE(CheckBoxAnswers(m_check));
    m_button.UnsubclassWindow();

    // The same with a chain hook that finds a foreign one in front when it leaves.
    CLoggingHook hook("hook", &m_log);
    ASSERT_TRUE(hook.AttachTo(m_own));
    g_behindForeign =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(m_own, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForeignHook)));
    hook.Detach();
    EXPECT_EQ(ProcedureOf(m_own), &ForeignHook);
    EXPECT_EQ(::SendMessageA(m_own, kOwnAnswer, 0, 0), kOwnResult);
    ASSERT_TRUE(hook.AttachTo(m_own));  // joins the chain procedure still in place
    EXPECT_EQ(Probe(m_own), (Log{"hook"}));
    ASSERT_TRUE(::DestroyWindow(m_own));
    EXPECT_EQ(g_ownNcDestroys, 1);
    EXPECT_FALSE(hook.IsAttached());
}

// The skin's use: a hook in front of a whole dialog of the framework.
class CCountingDialog : public CDialog {
public:
    CCountingDialog() : CDialog(IDD_TEST_MAIN) {}
    int m_oks = 0;

protected:
    void OnOK() override { ++m_oks; }
};

TEST_F(HookChainTest, AHookInFrontOfADialogLeavesItsDialogProcedureWorking)
{
    CCountingDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_MAIN));
    CLoggingHook hook("hook", &m_log);
    ASSERT_TRUE(hook.AttachTo(&dialog));
    EXPECT_EQ(Probe(dialog), (Log{"hook"}));
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(dialog.m_oks, 1);
    EXPECT_EQ(::SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));  // the dialog manager
    ASSERT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(hook.IsAttached());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

}  // namespace
