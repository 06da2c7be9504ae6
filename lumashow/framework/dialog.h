// CDialog: a dialog built from a dialog template in the program's resources.
//
//   class CAboutDlg : public CDialog {
//   public:
//       CAboutDlg() : CDialog(IDD_ABOUT) { BindControl(IDC_OK, m_okButton); }
//   protected:
//       BOOL OnInitDialog() override { CDialog::OnInitDialog(); ...; return TRUE; }
//       void OnOK() override { ...; CDialog::OnOK(); }       // Enter / IDOK
//       void OnCancel() override { ... }                     // Escape / IDCANCEL / close box
//       const DispatchTable* GetDispatchTable() const override;
//   private:
//       CIconButton m_okButton;
//   };
//   CAboutDlg dlg;
//   INT_PTR result = dlg.DoModal();   // IDOK, IDCANCEL, the EndDialog value, or -1
//
// DoModal creates the dialog modeless from its template, disables the owner
// and runs the framework's own message loop until EndDialog, so
// PreTranslateMessage of the dialog, its controls and their objects sees every
// queued message - also in a dialog opened from inside another modal dialog.
// The window is destroyed before DoModal returns. WM_QUIT ends the loop (the
// quit message is posted again for the outer loop) and DoModal returns -1.
//
// Controls named with BindControl are subclassed by the base OnInitDialog,
// so derived classes call CDialog::OnInitDialog() first.
// Commands the dialog does not handle go on to the application object.
#pragma once

#include "framework/wnd.h"

#include <utility>
#include <vector>

class CDialog : public CWnd {
public:
    // `owner` null: the application's main window, when it exists.
    explicit CDialog(UINT templateId, CWnd* owner = nullptr);
    // Destroys a modeless dialog that is still open.
    ~CDialog() override;

    // Queries
    UINT TemplateId() const { return m_templateId; }
    bool IsModal() const { return m_modal; }

    // Operations
    virtual INT_PTR DoModal();
    // Creates the dialog modeless (visible when its template says so).
    bool Create(UINT templateId, CWnd* owner = nullptr);
    // Modal: ends the loop with `result`. Modeless: destroys the window.
    void EndDialog(INT_PTR result);
    // Subclasses control `id` with `control` during the base OnInitDialog.
    void BindControl(int id, CWnd& control);

    // Message handlers
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Gives keyboard messages for the dialog and its controls to the dialog
    // manager (tab order, Enter = IDOK, Escape = IDCANCEL).
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    const DispatchTable* GetDispatchTable() const override;
    bool RouteCommand(UINT id, UINT code) override;
    // Template texts outside the system's code page: the controls are made
    // through the wide API, so such a text shows as written instead of as
    // question marks. Everything the dialog sets later stays narrow text.
    void KeepTemplateTextsWide() { m_wideTemplateTexts = true; }

private:
    static INT_PTR CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateFromTemplate(UINT templateId, HWND owner);
    HWND OwnerWindow() const;
    void RunModalLoop();
    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }

    UINT m_templateId;
    CWnd* m_owner;
    std::vector<std::pair<int, CWnd*>> m_boundControls;
    bool m_wideTemplateTexts = false;
    bool m_modal = false;
    bool m_endModal = false;
    INT_PTR m_modalResult = -1;
};
