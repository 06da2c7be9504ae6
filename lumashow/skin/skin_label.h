// CSkinLabel: a static text of the About box and the movie property box that
// paints the piece of a background picture lying behind it and writes its own
// text over it (never the template's text).
//
// Attaching it to a static control of a dialog template:
//   CSkinLabel m_title;                                  // member of the dialog
//   m_title.SubclassDlgItem(1050, m_hWnd);               // in OnInitDialog (or BindControl)
//   m_title.SetBackground((SkinFolder() + "Dialog-d.bmp").c_str(), true);
//   m_title.SetText("Clipdeck V1.3");
// The background picture is a picture of the whole parent client area; the
// label shows the part at its own position. COM must be initialised.
#pragma once

#include "framework/controls.h"
#include "skin/picture.h"

#include <string>

class CSkinLabel : public CStatic {
public:
    static constexpr COLORREF kTextColour = RGB(0x33, 0x45, 0xE6);

    CSkinLabel() = default;
    ~CSkinLabel() override;

    // Queries
    const std::string& GetText() const { return m_text; }
    bool HasBackground() const { return !m_background.IsNull(); }

    // Operations
    // Stores fullText (false: only the part after the last backslash is
    // drawn); loads the picture the first time a non-empty path comes, and
    // keeps that first picture for good.
    void SetBackground(const char* path, bool fullText = true);
    // Stores the text and repaints.
    void SetText(const std::string& text);

protected:
    const DispatchTable* GetDispatchTable() const override;

private:
    std::string ShownText() const;

    // Message handlers
    LRESULT OnPaint(WPARAM, LPARAM);

    std::string m_text;
    bool m_fullText = true;
    CBitmap m_background;
};
