/*
 * Creates dialogs from templates as modeless windows and, for modal use, adds a message loop on
 * top. DoModal and Create both go through CreateFromTemplate, which passes the object along as the
 * init parameter; DialogProcedure picks it up in WM_INITDIALOG, binds it to the window and calls
 * OnInitDialog, which attaches the controls. BindControl must therefore come before the window is
 * created. EndDialog finishes both forms, with m_modal deciding how.
 */
#include "framework/dialog.h"

#include "framework/win_app.h"

#include <commctrl.h>

namespace {

void EnsureCommonControls()
{
    // The initializer of a function-static runs once, so only the first dialog registers the
    // classes.
    static const bool done = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        return ::InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)done;
}

HINSTANCE ResourceInstance()
{
    CWinApp* app = CWinApp::Current();
    return (app && app->m_hInstance) ? app->m_hInstance : ::GetModuleHandleA(nullptr);
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* owner) : m_templateId(templateId), m_owner(owner) {}

CDialog::~CDialog()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);  // WM_NCDESTROY ends the binding
}

const DispatchTable* CDialog::GetDispatchTable() const
{
    // The thunks call the virtual OnOK and OnCancel, so a derived class overrides those and needs
    // no entries of its own.
    static const DispatchTable table{CWnd::GetDispatchTable(),
                                     {
                                         dispatch::Command<&CDialog::OnOKCommand>(IDOK),
                                         dispatch::Command<&CDialog::OnCancelCommand>(IDCANCEL),
                                     }};
    return &table;
}

void CDialog::BindControl(int id, CWnd& control)
{
    // Only the address is kept, so the control must still exist when OnInitDialog runs.
    m_boundControls.emplace_back(id, &control);
}

HWND CDialog::OwnerWindow() const
{
    HWND owner = m_owner ? m_owner->m_hWnd : nullptr;
    if (!owner) {
        CWinApp* app = CWinApp::Current();
        // The dialog may itself be the main window, and a window cannot own itself.
        if (app && app->m_pMainWnd && app->m_pMainWnd != this)
            owner = app->m_pMainWnd->m_hWnd;
    }
    if (owner && !::IsWindow(owner))
        return nullptr;
    // An owner must be a top-level window.
    return owner ? ::GetAncestor(owner, GA_ROOT) : nullptr;
}

INT_PTR CALLBACK CDialog::DialogProcedure(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    // Everything but WM_INITDIALOG reaches the object through the framework
    // procedure; FALSE here lets the dialog manager do its default.
    if (message != WM_INITDIALOG)
        return FALSE;
    // Already bound means the procedure is installed; doing it twice would chain it to itself.
    auto* dialog = static_cast<CDialog*>(FromHandle(hwnd));
    if (!dialog) {
        // First sight of the dialog (only WM_SETFONT came before): put the
        // framework procedure in front of the dialog class's procedure.
        dialog = reinterpret_cast<CDialog*>(lParam);
        if (!dialog)
            return FALSE;
        WNDPROC previous = nullptr;
        if (!InstallProcedure(hwnd, &previous))
            return FALSE;
        // Bind has to come before OnInitDialog, which needs m_hWnd to find the controls.
        dialog->Bind(hwnd, previous);
    }
    // TRUE lets the dialog manager set the initial focus; an override that sets the focus itself
    // returns FALSE.
    return dialog->OnInitDialog();
}

HWND CDialog::CreateFromTemplate(UINT templateId, HWND owner)
{
    HINSTANCE instance = ResourceInstance();
    HRSRC resource = ::FindResourceA(instance, MAKEINTRESOURCEA(templateId), reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL loaded = resource ? ::LoadResource(instance, resource) : nullptr;
    auto* dialogTemplate = loaded ? static_cast<LPCDLGTEMPLATEA>(::LockResource(loaded)) : nullptr;
    if (!dialogTemplate)
        return nullptr;
    EnsureCommonControls();
    // The template of a resource is wide text either way; only the narrow
    // call turns its texts into the system's code page.
    if (m_wideTemplateTexts)
        return ::CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate), owner,
                                            &CDialog::DialogProcedure, reinterpret_cast<LPARAM>(this));
    return ::CreateDialogIndirectParamA(instance, dialogTemplate, owner, &CDialog::DialogProcedure,
                                        reinterpret_cast<LPARAM>(this));
}

bool CDialog::Create(UINT templateId, CWnd* owner)
{
    if (m_hWnd)
        return false;
    // These are set before the window exists because OnInitDialog runs inside the create call and
    // may already call EndDialog, which reads m_modal.
    m_templateId = templateId;
    m_owner = owner;
    m_modal = false;
    return CreateFromTemplate(templateId, OwnerWindow()) != nullptr;
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    HWND owner = OwnerWindow();
    // An owner that is already disabled stays so. If dialog A disabled the main window and B opens
    // with the same owner, closing B must not enable it while A is still running.
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (disableOwner)
        ::EnableWindow(owner, FALSE);
    m_modal = true;
    // Reset before creation, since OnInitDialog may end the dialog at once; -1 remains the result
    // if nothing calls EndDialog.
    m_endModal = false;
    m_modalResult = -1;
    HWND hwnd = CreateFromTemplate(m_templateId, owner);
    // When OnInitDialog has already called EndDialog, the dialog is never shown and its result is
    // returned directly.
    if (hwnd && m_hWnd && !m_endModal) {
        ShowWindow(SW_SHOWNORMAL);
        RunModalLoop();
    }
    // Enable the owner before the dialog goes, so activation returns to it.
    if (disableOwner)
        ::EnableWindow(owner, TRUE);
    if (m_hWnd) {
        // Asked before hiding, because hiding the window can move the activation elsewhere.
        const bool active = ::GetActiveWindow() == m_hWnd;
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        if (active && owner)
            ::SetActiveWindow(owner);
        DestroyWindow();
    }
    m_modal = false;
    return m_modalResult;
}

void CDialog::RunModalLoop()
{
    // Testing m_hWnd as well ends the loop when the window is destroyed without EndDialog.
    while (!m_endModal && m_hWnd) {
        int quitCode = 0;
        if (!PumpMessage(&quitCode)) {
            ::PostQuitMessage(quitCode);  // the outer loop must see it too
            m_modalResult = -1;
            break;
        }
    }
}

void CDialog::EndDialog(INT_PTR result)
{
    m_modalResult = result;
    // A modal window is only flagged here and stays alive until DoModal destroys it, after the
    // owner is enabled again.
    if (m_modal) {
        m_endModal = true;
        if (m_hWnd)
            PostMessage(WM_NULL);  // wake the loop if it waits in GetMessage
    } else if (m_hWnd) {
        DestroyWindow();
    }
}

BOOL CDialog::OnInitDialog()
{
    // Controls that already have a window are skipped, so a second call does not subclass them
    // again.
    for (auto& [id, control] : m_boundControls) {
        if (!control->m_hWnd)
            control->SubclassDlgItem(id, m_hWnd);
    }
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    // Keys for other windows, such as a modeless dialog's owner, must not move the focus in this
    // one.
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return FALSE;
    // TRUE means the dialog manager has processed the message, so it must not be translated or
    // dispatched again.
    return ::IsDialogMessageA(m_hWnd, msg);
}

bool CDialog::RouteCommand(UINT id, UINT code)
{
    CWinApp* app = CWinApp::Current();
    return app && app->OnCmdMsg(id, code);
}
