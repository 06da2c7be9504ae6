// Ids of the button test dialog in button_dialogs.rc.
#pragma once

#define IDD_BUTTON_TEST 100
#define IDI_EXIT 146
#define IDI_OK 147

#define IDC_IMAGE_BUTTON 1101
#define IDC_IMAGE_BARE 1102
#define IDC_ICON_EXIT 1104
#define IDC_AFTER 1105
#define IDC_EDIT 1106
#define IDC_CHECK 1107
#define IDC_LABEL 1108
#define IDC_LABEL_BARE 1109
