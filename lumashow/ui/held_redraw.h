// CHeldRedraw: holds a window's redrawing off for a batch of changes (a
// playlist filled row by row); one repaint at the end.
#pragma once

#include "framework/wnd.h"

class CHeldRedraw {
public:
    explicit CHeldRedraw(CWnd& window) : m_window(window) { m_window.SendMessage(WM_SETREDRAW, FALSE, 0); }
    ~CHeldRedraw()
    {
        m_window.SendMessage(WM_SETREDRAW, TRUE, 0);
        m_window.Invalidate();
    }
    CHeldRedraw(const CHeldRedraw&) = delete;
    CHeldRedraw& operator=(const CHeldRedraw&) = delete;

private:
    CWnd& m_window;
};
