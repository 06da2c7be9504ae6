/*
 * Adds the tool only while the tooltip has none, so later calls just replace text and activation.
 */
#include "skin/button_tooltip.h"

void SetButtonTooltipText(CToolTipCtrl& tooltip, const CWnd& button, const char* text, bool activate)
{
    if (text == nullptr || !tooltip.m_hWnd)
        return;
    if (tooltip.GetToolCount() == 0)
        tooltip.AddTool(button, text, button.GetClientRect(), 1);
    tooltip.UpdateTipText(text, button, 1);
    tooltip.Activate(activate);
}
