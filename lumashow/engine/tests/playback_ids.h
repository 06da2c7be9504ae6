// Resource ids of the playback tests' host dialog.
#pragma once

#define IDD_PLAYBACK_HOST 300
#define IDC_HOST_VIDEO 1040
#define IDC_HOST_SLIDER 1049
