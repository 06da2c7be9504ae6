// Resource ids of the video window: its popup menu (resource 160) and the
// command ids of that menu's items. Shared by C++ and the resource compiler.
#pragma once

#define IDR_VIDEO_MENU 160

#define ID_VIDEO_ZOOM_IN 32781
#define ID_VIDEO_ZOOM_OUT 32782
#define ID_VIDEO_ZOOM_EQUAL 32783
#define ID_VIDEO_REPEAT 32786
#define ID_VIDEO_FULL_SCREEN 32787
#define ID_VIDEO_FORWARD_4X 32790
#define ID_VIDEO_FORWARD_1X 32793
#define ID_VIDEO_FORWARD_2X 32794
#define ID_VIDEO_FORWARD_8X 32795
#define ID_VIDEO_BACKWARD_1X 32796
#define ID_VIDEO_BACKWARD_2X 32797
#define ID_VIDEO_BACKWARD_4X 32798
#define ID_VIDEO_BACKWARD_8X 32799
#define ID_VIDEO_PROPERTY 32800
#define ID_VIDEO_ADJUST 32801
#define ID_VIDEO_SNAPSHOT 32803
#define ID_VIDEO_SAVE_PLAYLIST 32804
