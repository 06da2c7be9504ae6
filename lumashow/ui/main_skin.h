// The common step that gives a skinned window its frame: the main window
// fits itself to its background picture, the smaller dialogs keep their size
// and then have the platform recompute their frame.
#pragma once

#include "skin/skin_frame.h"

#include <string>

class CWnd;

// Loads the skin description from themePath (backgroundPath as the client
// background) into frame's description and, the first time only, installs
// the frame on window (firstApplication is cleared whatever Install gives).
// Returns whether the frame was installed by this call. failedFile, when
// given, receives the first skin file that did not load (see
// LoadSkinDescription).
bool ApplyFrameSkin(CWnd& window, CSkinFrame& frame, bool& firstApplication, const std::string& themePath,
                    const std::string& backgroundPath, bool fitToBackground, std::string* failedFile = nullptr);
