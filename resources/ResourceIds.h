/* Every resource id of Kestrel4.dll, for the .rc files and the code alike:
   plain #defines only, which windres's preprocessor understands. */
#pragma once

/* Dialogs */
#define IDD_OPTIONS 101
#define IDD_ABOUT 118
#define IDD_PREVIEW_PANE 134
#define IDD_NAME_PROMPT 135
#define IDD_TARGET_PROGRESS 137

/* Bitmaps */
#define IDB_SCALE 102
#define IDB_POINTER_OFF 103
#define IDB_POINTER_ON 104
#define IDB_ABOUT 107

/* Cursors */
#define IDC_OPEN_HAND 301
#define IDC_CLOSED_HAND 332
