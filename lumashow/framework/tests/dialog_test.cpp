// Modal dialogs from the test's templates: control binding, our own modal
// loop with PreTranslateMessage (also nested), Enter/Escape, the command
// route to the application object and a popup menu's command.
//
// Every dialog is driven by messages it posts to itself and carries a
// watchdog timer that ends it with kTimedOut, so no test can hang.
#include "test_resources.h"

#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/menu.h"
#include "framework/win_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Differs from the -1 that DoModal gives for a missing template or a quit message, so a failed
// result shows whether the watchdog ended the dialog.
constexpr INT_PTR kTimedOut = -2;
// Neither IDOK (1) nor IDCANCEL (2), so a dialog closed by the base OnOK or OnCancel cannot pass
// for one that reached its checks.
constexpr INT_PTR kChecksDone = 77;
constexpr UINT_PTR kWatchdogTimer = 99;
// Posted behind the keys under test: posted messages leave the queue in order, so the keys have
// been handled when this one arrives.
constexpr UINT kRunChecks = WM_APP + 1;
constexpr UINT kOpenInner = WM_APP + 2;
constexpr UINT kShowMenu = WM_APP + 3;

struct KeySeen {
    const char* who;
    HWND target;
    WPARAM key;
    bool operator==(const KeySeen& other) const
    {
        // The names are compared as text, because equal string literals need not share one
        // address.
        return std::string(who) == other.who && target == other.target && key == other.key;
    }
};

// Records WM_KEYDOWN in PreTranslateMessage.
class CRecordingEdit : public CWnd {
public:
    // Not owned; null switches recording off. The dialogs point it at their own m_keys, so entries
    // of the control and of the dialog land in one sequence that shows their order.
    std::vector<KeySeen>* m_log = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN && m_log)
            m_log->push_back({"edit", msg->hwnd, msg->wParam});
        // FALSE lets the walk go on to the dialog, which logs the same key a second time under its
        // own name.
        return FALSE;
    }
};

class CAttachedButton : public CButton {
public:
    // Lets a dialog prove that the hook ran on this object when its control was taken over.
    bool m_preSubclassRan = false;

protected:
    void PreSubclassWindow() override { m_preSubclassRan = true; }
};

// Base of the test dialogs: watchdog, key log, posted checks.
class CTestDialog : public CDialog {
public:
    explicit CTestDialog(UINT templateId, CWnd* owner = nullptr) : CDialog(templateId, owner) {}

    std::vector<KeySeen> m_keys;
    const char* m_name = "dialog";

    BOOL PreTranslateMessage(MSG* msg) override
    {
        // Logged before the base is asked, so a key that the base takes for itself, such as Enter,
        // is recorded too.
        if (msg->message == WM_KEYDOWN)
            m_keys.push_back({m_name, msg->hwnd, msg->wParam});
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // 10 seconds, in milliseconds. A derived OnInitDialog calls this one first, so the
        // watchdog is running before the derived class posts anything.
        SetTimer(kWatchdogTimer, 10000);
        return TRUE;
    }
    const DispatchTable* GetDispatchTable() const override
    {
        // Names the parent's table first. Derived dialogs do the same with this one, which keeps
        // OnTimer reachable from each of them.
        static const DispatchTable table{CDialog::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CTestDialog::OnTimer>(WM_TIMER),
                                         }};
        return &table;
    }
    // Posts to the control and not to the dialog, so the key passes through the modal loop and its
    // PreTranslateMessage walk; a sent message would go straight to the window procedure. The
    // final 1 is the repeat count. The control must exist, so call it after the base OnInitDialog.
    void PostKey(int controlId, WPARAM key) { ::PostMessageA(GetDlgItem(controlId), WM_KEYDOWN, key, 1); }

private:
    // Ends a dialog that got stuck. The menu is closed first because TrackPopupMenu runs a loop of
    // its own, and the modal loop cannot go on until that call returns.
    LRESULT OnTimer(WPARAM id, LPARAM)
    {
        if (id != kWatchdogTimer)
            return Default();
        ::EndMenu();
        EndDialog(kTimedOut);
        return 0;
    }
};

class CBindingDialog : public CTestDialog {
public:
    CAttachedButton m_button;
    CListCtrl m_list;
    // Both flags are filled in during initialisation, because the window and the bindings are gone
    // once DoModal has returned.
    bool m_boundBeforeDerivedInit = false;
    bool m_objectFoundByHandle = false;

    CBindingDialog() : CTestDialog(IDD_TEST_MAIN)
    {
        // Only registers the pair, as no window exists yet; the objects receive their handles
        // while the dialog initialises.
        BindControl(IDC_REFLECT_BUTTON, m_button);
        BindControl(IDC_TEST_LIST, m_list);
    }

protected:
    BOOL OnInitDialog() override
    {
        CTestDialog::OnInitDialog();
        // Must follow the base call: the point is that derived initialisation code can already use
        // the bound objects.
        m_boundBeforeDerivedInit = m_button.m_hWnd == GetDlgItem(IDC_REFLECT_BUTTON) &&
                                   m_list.m_hWnd == GetDlgItem(IDC_TEST_LIST) && m_button.m_preSubclassRan;
        // Compares addresses: the lookup has to return the member itself, not some other wrapper
        // for the same window.
        m_objectFoundByHandle = CWnd::FromHandle(GetDlgItem(IDC_TEST_LIST)) == &m_list;
        EndDialog(kChecksDone);  // ending inside initialisation never enters the loop
        return TRUE;
    }
};

TEST(Dialog, TemplateControlsAreTakenOverByTheirObjects)
{
    CBindingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kChecksDone);
    EXPECT_TRUE(dialog.m_boundBeforeDerivedInit);
    EXPECT_TRUE(dialog.m_objectFoundByHandle);
    EXPECT_EQ(dialog.m_hWnd, nullptr);         // destroyed before DoModal returned
    EXPECT_EQ(dialog.m_list.m_hWnd, nullptr);  // and its controls' bindings ended
}

TEST(Dialog, MissingTemplateFailsWithMinusOne)
{
    // An id without a template, so no window can be created and DoModal has to report the failure
    // itself.
    CDialog dialog(4242);
    EXPECT_EQ(dialog.DoModal(), -1);
}

// Inner dialog: checks that keys posted to its edit pass its PreTranslateMessage.
class CInnerDialog : public CTestDialog {
public:
    CRecordingEdit m_edit;
    explicit CInnerDialog(CWnd* owner) : CTestDialog(IDD_TEST_INNER, owner)
    {
        m_name = "inner";
        BindControl(IDC_INNER_EDIT, m_edit);
        // The log lives in the base part, which is built before m_edit and destroyed after it, so
        // the pointer stays valid for the edit's whole life.
        m_edit.m_log = &m_keys;
    }
    // Has to be sampled while the inner loop runs, since the owner is enabled again by the time
    // DoModal returns.
    bool m_ownerDisabled = false;

protected:
    BOOL OnInitDialog() override
    {
        CTestDialog::OnInitDialog();
        // For letters the virtual key code equals the upper-case character, so 'Q' can be compared
        // directly later.
        PostKey(IDC_INNER_EDIT, 'Q');
        PostMessage(kRunChecks);
        return TRUE;
    }
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CTestDialog::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CInnerDialog::OnRunChecks>(kRunChecks),
                                         }};
        return &table;
    }

private:
    // Asks Windows for the owner instead of using the constructor argument, so it also shows that
    // the dialog window really has an owner.
    LRESULT OnRunChecks(WPARAM, LPARAM)
    {
        m_ownerDisabled = !::IsWindowEnabled(::GetWindow(m_hWnd, GW_OWNER));
        EndDialog(kChecksDone);
        return 0;
    }
};

// Runs in three steps, each started by a posted message: key 'A' in its own loop, the inner dialog
// with key 'Q' in a nested loop, then key 'B' back in its own loop. Results are kept in members
// for the test to read after DoModal.
class COuterDialog : public CTestDialog {
public:
    CRecordingEdit m_edit;
    INT_PTR m_innerResult = 0;
    std::vector<KeySeen> m_innerKeys;
    bool m_innerSawOwnerDisabled = false;
    bool m_enabledAgainAfterInner = false;
    HWND m_innerEdit = nullptr;

    COuterDialog() : CTestDialog(IDD_TEST_MAIN)
    {
        m_name = "outer";
        BindControl(IDC_TEST_EDIT, m_edit);
        m_edit.m_log = &m_keys;
    }

protected:
    BOOL OnInitDialog() override
    {
        CTestDialog::OnInitDialog();
        PostKey(IDC_TEST_EDIT, 'A');
        // Posted after 'A', so that key is handled by the outer loop; in the other order the
        // nested loop would take it from the shared thread queue.
        PostMessage(kOpenInner);
        return TRUE;
    }
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CTestDialog::GetDispatchTable(),
                                         {
                                             dispatch::Message<&COuterDialog::OnOpenInner>(kOpenInner),
                                             dispatch::Message<&COuterDialog::OnRunChecks>(kRunChecks),
                                         }};
        return &table;
    }

private:
    LRESULT OnOpenInner(WPARAM, LPARAM)
    {
        // Lives only in this handler. Its window is gone after DoModal, but the object still holds
        // the recorded keys and flag, which are copied out before it is destroyed.
        CInnerDialog inner(this);
        m_innerResult = inner.DoModal();
        m_innerKeys = inner.m_keys;
        m_innerSawOwnerDisabled = inner.m_ownerDisabled;
        m_enabledAgainAfterInner = IsWindowEnabled();
        // Keys after the nested loop ended reach this dialog's chain again.
        PostKey(IDC_TEST_EDIT, 'B');
        // Handled only after this handler has returned to the outer loop, and after the 'B' queued
        // before it.
        PostMessage(kRunChecks);
        return 0;
    }
    LRESULT OnRunChecks(WPARAM, LPARAM)
    {
        EndDialog(kChecksDone);
        return 0;
    }
};

TEST(Dialog, PreTranslateMessageSeesKeysInModalAndNestedModalDialogs)
{
    COuterDialog outer;
    // Asserted and not merely expected: after a timeout the logs below would be incomplete and
    // their failures misleading.
    ASSERT_EQ(outer.DoModal(), kChecksDone);
    ASSERT_EQ(outer.m_innerResult, kChecksDone);
    EXPECT_TRUE(outer.m_innerSawOwnerDisabled);
    EXPECT_TRUE(outer.m_enabledAgainAfterInner);

    // The control's object first, then its dialog; the outer dialog never
    // sees the inner dialog's keys (the walk stops at the top-level window).
    ASSERT_EQ(outer.m_innerKeys.size(), 2u);
    // The size check above has to stop the test first, since these lines index the vector.
    EXPECT_STREQ(outer.m_innerKeys[0].who, "edit");
    EXPECT_STREQ(outer.m_innerKeys[1].who, "inner");
    EXPECT_EQ(outer.m_innerKeys[0].key, static_cast<WPARAM>('Q'));
    std::vector<std::string> outerSeen;
    // Turns each entry into readable text: who "edit" with key 65 becomes "edit:A". Two keys seen
    // by two layers give four entries, and a leaked 'Q' would show up as an extra one.
    for (const KeySeen& key : outer.m_keys)
        outerSeen.push_back(std::string(key.who) + ":" + static_cast<char>(key.key));
    EXPECT_EQ(outerSeen, (std::vector<std::string>{"edit:A", "outer:A", "edit:B", "outer:B"}));
}

// OnOK/OnCancel that only count, as a main window that must not close on keys.
class CKeepOpenDialog : public CTestDialog {
public:
    int m_okCalls = 0;
    int m_cancelCalls = 0;
    CKeepOpenDialog() : CTestDialog(IDD_TEST_MAIN) {}

protected:
    BOOL OnInitDialog() override
    {
        CTestDialog::OnInitDialog();
        // One Enter but two Escapes, so the expected counts 1 and 2 differ and swapped handlers
        // would be noticed.
        PostKey(IDC_TEST_EDIT, VK_RETURN);
        PostKey(IDC_TEST_EDIT, VK_ESCAPE);
        PostKey(IDC_TEST_EDIT, VK_ESCAPE);
        PostMessage(kRunChecks);
        return TRUE;
    }
    // Leaving out the base call is what keeps the dialog open, so the remaining keys and
    // kRunChecks are still processed.
    void OnOK() override { ++m_okCalls; }
    void OnCancel() override { ++m_cancelCalls; }
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CTestDialog::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CKeepOpenDialog::OnRunChecks>(kRunChecks),
                                         }};
        return &table;
    }

private:
    LRESULT OnRunChecks(WPARAM, LPARAM)
    {
        EndDialog(kChecksDone);
        return 0;
    }
};

TEST(Dialog, EnterAndEscapeReachOverriddenOnOKAndOnCancel)
{
    CKeepOpenDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kChecksDone);
    EXPECT_EQ(dialog.m_okCalls, 1);
    EXPECT_EQ(dialog.m_cancelCalls, 2);
}

// Posts no kRunChecks: only the key or the watchdog can end it, so the result tells which of them
// did.
class CKeyEndsDialog : public CTestDialog {
public:
    explicit CKeyEndsDialog(WPARAM key) : CTestDialog(IDD_TEST_MAIN), m_key(key) {}

protected:
    BOOL OnInitDialog() override
    {
        CTestDialog::OnInitDialog();
        PostKey(IDC_TEST_EDIT, m_key);
        return TRUE;
    }

private:
    WPARAM m_key;
};

TEST(Dialog, BaseOnOKAndOnCancelEndTheDialog)
{
    struct Case {
        WPARAM key;
        INT_PTR result;
    };
    // A fresh dialog for each key: Enter must give IDOK and Escape IDCANCEL.
    for (const Case& c : {Case{VK_RETURN, IDOK}, Case{VK_ESCAPE, IDCANCEL}}) {
        CKeyEndsDialog dialog(c.key);
        EXPECT_EQ(dialog.DoModal(), c.result) << "key " << c.key;
    }
}

class CAboutRouteApp : public CWinApp {
public:
    int m_aboutCalls = 0;
    CAboutRouteApp() : CWinApp("framework_window_test") {}

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        // The dialog classes have no entry for this command, so a count can only come from the
        // route to the application.
        static const DispatchTable table{CWinApp::GetDispatchTable(),
                                         {
                                             dispatch::Command<&CAboutRouteApp::OnAppAbout>(ID_APP_ABOUT),
                                         }};
        return &table;
    }

private:
    void OnAppAbout() { ++m_aboutCalls; }
};

class CSendsAboutDialog : public CTestDialog {
public:
    CSendsAboutDialog() : CTestDialog(IDD_TEST_MAIN) {}

protected:
    BOOL OnInitDialog() override
    {
        CTestDialog::OnInitDialog();
        // Sent, not posted: the handler has run when the call returns, so the dialog may end on
        // the next line. High word and lParam of 0 give the command the form of a menu choice.
        SendMessage(WM_COMMAND, MAKEWPARAM(ID_APP_ABOUT, 0), 0);
        EndDialog(kChecksDone);
        return TRUE;
    }
};

TEST(Dialog, CommandsADialogDoesNotHandleReachTheApplication)
{
    CAboutRouteApp app;
    // The application object must exist and be the current one before the dialog sends its
    // command.
    ASSERT_EQ(CWinApp::Current(), &app);
    CSendsAboutDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kChecksDone);
    // Exactly one call: the command is neither lost nor delivered twice along the route.
    EXPECT_EQ(app.m_aboutCalls, 1);
}

// Shows the test popup menu and chooses its first item with posted keys.
class CMenuDialog : public CTestDialog {
public:
    int m_firstChosen = 0;
    int m_secondChosen = 0;
    // Text and state are copied here because the menu exists only inside OnShowMenu.
    std::string m_firstText;
    UINT m_firstState = 0;
    CMenuDialog() : CTestDialog(IDD_TEST_MAIN) {}

protected:
    BOOL OnInitDialog() override
    {
        CTestDialog::OnInitDialog();
        // Posted so that the menu opens from the running modal loop, after initialisation is over.
        PostMessage(kShowMenu);
        return TRUE;
    }
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CTestDialog::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CMenuDialog::OnShowMenu>(kShowMenu),
                                             dispatch::Message<&CMenuDialog::OnRunChecks>(kRunChecks),
                                             dispatch::Command<&CMenuDialog::OnFirst>(ID_POPUP_FIRST),
                                             dispatch::Command<&CMenuDialog::OnSecond>(ID_POPUP_SECOND),
                                         }};
        return &table;
    }

private:
    LRESULT OnShowMenu(WPARAM, LPARAM)
    {
        CMenu menu;
        if (!menu.LoadMenu(IDM_TEST_POPUP)) {
            // A result of its own, so a menu that fails to load is not mistaken for a timeout or a
            // missing template.
            EndDialog(-3);
            return 0;
        }
        // TrackPopupMenu needs a popup, here the first submenu of the loaded menu. The parent
        // stays in scope until the handler ends, since destroying a menu destroys its submenus
        // too.
        CMenu popup = menu.GetSubMenu(0);
        popup.SetItemText(ID_POPUP_FIRST, "Delete");
        popup.CheckItem(ID_POPUP_FIRST, true);
        m_firstText = popup.GetItemText(ID_POPUP_FIRST);
        m_firstState = popup.GetMenuState(ID_POPUP_FIRST);
        // Windows wants the owner in the foreground before a popup is tracked; otherwise the menu
        // may not close as it should.
        SetForegroundWindow(m_hWnd);
        // The menu loop reads these from the queue: select the first item, choose it.
        PostMessage(WM_KEYDOWN, VK_DOWN, 1);
        // Both keys must be queued before the menu opens, because TrackPopupMenu returns only once
        // the menu has closed.
        PostMessage(WM_KEYDOWN, VK_RETURN, 1);
        const RECT rect = GetWindowRect();
        // Takes screen coordinates: a dialog at 100, 50 gets its menu at 120, 70. The last
        // argument is the window that receives the chosen command.
        popup.TrackPopupMenu(TPM_RIGHTBUTTON, rect.left + 20, rect.top + 20, m_hWnd);
        PostMessage(kRunChecks);  // after the WM_COMMAND the menu posted
        return 0;
    }
    LRESULT OnRunChecks(WPARAM, LPARAM)
    {
        EndDialog(kChecksDone);
        return 0;
    }
    void OnFirst() { ++m_firstChosen; }
    // Counted only to show that the keys did not pick the wrong item.
    void OnSecond() { ++m_secondChosen; }
};

TEST(Dialog, APopupMenuCommandReachesItsOwner)
{
    CMenuDialog dialog;
    EXPECT_EQ(dialog.DoModal(), kChecksDone);
    EXPECT_EQ(dialog.m_firstText, "Delete");
    // Masked, because the state value may carry other flags besides the check mark.
    EXPECT_EQ(dialog.m_firstState & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(dialog.m_firstChosen, 1);
    EXPECT_EQ(dialog.m_secondChosen, 0);
}

TEST(Dialog, QuitMessageEndsTheModalLoopAndIsPostedAgain)
{
    class CQuitDialog : public CTestDialog {
    public:
        CQuitDialog() : CTestDialog(IDD_TEST_MAIN) {}

    protected:
        BOOL OnInitDialog() override
        {
            CTestDialog::OnInitDialog();
            ::PostQuitMessage(5);
            // Initialisation ends normally, so it is the modal loop that meets the quit message.
            return TRUE;
        }
    };
    CQuitDialog dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    MSG msg;
    // Also takes the message off the queue again; left there, it would end the next test's modal
    // loop.
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The exit code has to survive the reposting, so an outer loop would still see 5.
    EXPECT_EQ(msg.wParam, 5u);
}

}  // namespace
