// Ids of the test dialog in test_controls.rc.
#pragma once

#define IDD_PLAYLIST_TEST 100
#define IDC_PLAYLIST 1046
#define IDC_OTHER_FOCUS 1050
#define IDB_HEADER_BAR 142
