// The tooltip of a skinned button: one tool (id 1) over the button's client
// area, its text replaced in place when it is set again.
#pragma once

#include "framework/controls.h"

// Null text: nothing happens. Otherwise the tooltip (already created) gets
// its one tool for `button` if it has none, shows `text` and is switched on
// or off by `activate`.
void SetButtonTooltipText(CToolTipCtrl& tooltip, const CWnd& button, const char* text, bool activate);
