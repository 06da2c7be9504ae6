// Ids of the test dialogs and menu in test_dialogs.rc.
#pragma once

#define IDD_TEST_MAIN 100
#define IDD_TEST_INNER 101
#define IDM_TEST_POPUP 200

#define IDC_REFLECT_BUTTON 1001
#define IDC_TEST_LIST 1002
#define IDC_TEST_SLIDER 1003
#define IDC_TEST_EDIT 1004
#define IDC_OWNERDRAW_BUTTON 1005
#define IDC_TEST_STATIC 1006
#define IDC_INNER_EDIT 1011

#define ID_POPUP_FIRST 300
#define ID_POPUP_SECOND 301
#define ID_POPUP_NESTED 302
