// Resource ids of the About box. Shared by C++ and the resource compiler.
#pragma once

#define IDD_ABOUTBOX 100
#define IDC_ABOUT_TITLE 1050
#define IDC_ABOUT_NOTICE 1051
