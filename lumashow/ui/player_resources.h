// Resource ids of the main player window: its dialog template, controls and
// playlist menu. Shared by C++ and the resource compiler.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_PLAYER 136
#define IDR_PLAYLIST_MENU 162
#define IDB_HEADER_BAR 142

#define IDC_VIDEO 1040
#define IDC_PLAY 1041
#define IDC_PAUSE 1042
#define IDC_STOP 1043
#define IDC_ADD 1045
#define IDC_PLAYLIST 1046
#define IDC_PREV 1047
#define IDC_NEXT 1048
#define IDC_SEEK 1049

#define ID_PLAYLIST_DELETE 32784

// System-menu item of the About box.
#define IDM_ABOUTBOX 0x0010

// The movie property box: its template, four lines and close button.
#define IDD_MOVIE_PROPERTY 170
#define IDC_PROPERTY_FRAME_RATE 1052
#define IDC_PROPERTY_PICTURE_SIZE 1053
#define IDC_PROPERTY_SOUND_FORMAT 1054
#define IDC_PROPERTY_LENGTH 1055
#define IDC_PROPERTY_CLOSE 1057
