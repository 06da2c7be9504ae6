// Ids of the seek bar test dialog in slider_dialog.rc.
#pragma once

#define IDD_SLIDER_TEST 300
#define IDC_SEEK_SLIDER 1049
