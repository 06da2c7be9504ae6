// Ids of the skinned-frame test dialogs in skin_frame_test.rc.
#pragma once

#define IDD_FRAME_RESIZABLE 100
#define IDD_FRAME_MINIMIZE_ONLY 101
#define IDD_FRAME_PLAIN 102

#define ID_FRAME_ABOUT 0x0010
