/*
 * Draws a static control as a piece of its parent's background picture with its own text on top.
 * The setters only store state, and OnPaint, reached through a table chained to CStatic's,
 * composes background and text in a memory bitmap and copies it to the window in one step, so no
 * half-drawn label shows.
 */
#include "skin/skin_label.h"

#include "framework/gdi.h"

CSkinLabel::~CSkinLabel() = default;

const DispatchTable* CSkinLabel::GetDispatchTable() const
{
    static const DispatchTable table{CStatic::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CSkinLabel::OnPaint>(WM_PAINT),
                                     }};
    return &table;
}

void CSkinLabel::SetBackground(const char* path, bool fullText)
{
    m_fullText = fullText;
    if (m_background.IsNull() && path && path[0])
        LoadPictureFile(m_background, path, 0);
}

void CSkinLabel::SetText(const std::string& text)
{
    m_text = text;
    if (m_hWnd)
        Invalidate(true);
}

std::string CSkinLabel::ShownText() const
{
    if (m_fullText)
        return m_text;
    const std::string::size_type slash = m_text.rfind('\\');
    // A text ending in a backslash stays whole, since nothing would be left to draw:
    // "C:\movies\a.avi" shows "a.avi", but "C:\movies\" is unchanged.
    if (slash == std::string::npos || slash + 1 == m_text.size())
        return m_text;
    return m_text.substr(slash + 1);
}

LRESULT CSkinLabel::OnPaint(WPARAM, LPARAM)
{
    CPaintDC paint(m_hWnd);
    const RECT client = GetClientRect();
    CMemoryDC memory(paint);
    CBitmap canvas;
    if (!canvas.CreateCompatibleBitmap(paint, client.right, client.bottom))
        return 0;
    // Locals are destroyed in reverse order, so this selection ends before the canvas and the
    // memory DC go.
    CSelectObject useCanvas(memory, canvas);
    const HWND parent = GetParent();
    if (!m_background.IsNull()) {
        const RECT inParent = GetRectInParent();
        // A label at (40,30) with a 100 by 20 client area takes picture pixels (40,30) to
        // (140,50).
        const RECT source{inParent.left, inParent.top, inParent.left + client.right, inParent.top + client.bottom};
        DrawBitmapPart(m_background, memory, 0, 0, &source);
    } else {
        // No picture: the parent's own background behind the text.
        const auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory.GetSafeHdc()),
                           reinterpret_cast<LPARAM>(m_hWnd)));
        memory.FillRect(client, brush ? brush : ::GetSysColorBrush(COLOR_BTNFACE));
    }
    CSelectObject useFont(memory, reinterpret_cast<HFONT>(::SendMessageA(parent, WM_GETFONT, 0, 0)));
    memory.SetBkMode(TRANSPARENT);
    memory.SetTextColor(kTextColour);
    memory.TextOut(0, 0, ShownText());
    paint.BitBlt(0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    return 0;
}
