// The ids of the controls of the module's dialogs, shared by the resource
// scripts and the code (plain #defines, so that the resource compiler reads
// them too).
#pragma once

// The options dialog.
#define IDC_SOURCE_PANE 1000
#define IDC_JPEG_PANE 1001
#define IDC_SPEED_COMBO 1003
#define IDC_PROGRESSIVE 1005
#define IDC_BETTER_IMAGE 1006
#define IDC_HUFFMAN 1007
#define IDC_SHOW_ORIGINAL 1008
#define IDC_SHOW_JPEG 1009
#define IDC_PRESET_COMBO 1010
#define IDC_ADD_PRESET 1011
#define IDC_DELETE_PRESET 1012
#define IDC_QUALITY_EDIT 1039
#define IDC_QUALITY_SLIDER 1040
#define IDC_SMOOTHING_EDIT 1041
#define IDC_RAW_SIZE 1045
#define IDC_SPEED_LABEL 1048
#define IDC_STATUS_LINE 1049
#define IDC_ORIGINAL_LABEL 1051
#define IDC_JPEG_LABEL 1052
#define IDC_SMOOTHING_LABEL 1055
#define IDC_PRESETS_LABEL 1056
#define IDC_PROGRESSIVE_LINE2 1058
#define IDC_BETTER_IMAGE_LINE2 1059
#define IDC_HUFFMAN_LINE2 1060
#define IDC_SMOOTHING_SLIDER 1061
#define IDC_QUALITY_LABEL 1063
#define IDC_FINAL_SIZE 1064
#define IDC_TARGET_EDIT 1065
#define IDC_FIND 1066
#define IDC_FIND_AT_MOST 1067
#define IDC_FORE 1068
#define IDC_BACK 1069
#define IDC_BOTH 1070
#define IDC_KEEP_METADATA 1071
#define IDC_KEEP_PROFILE 1072
#define IDC_METADATA_NOTE 1073
// The costs of the options one change away: the SSIM (IDC_COST_FIRST),
// smoothing's (+ 4) and the regions' (+ 5) are made at run time; each
// switch's stands under it in the template. The settings table
// (engine/settings/SettingsTable.cpp) names the switches' boxes and costs by
// these numbers.
#define IDC_COST_FIRST 1074
#define IDC_PROGRESSIVE_COST 1075
#define IDC_BETTER_IMAGE_COST 1076
#define IDC_HUFFMAN_COST 1077
#define IDC_CURVE 1081
#define IDC_ZOOM_LEVEL 1082
#define IDC_SMALLER_FILE 1083
#define IDC_SMALLER_FILE_COST 1084
#define IDC_SHOW_DIFFERENCE 1085
#define IDC_PROFILE_NOTE 1086
#define IDC_SAMPLING_COMBO 1087
#define IDC_SAMPLING_COST 1088
#define IDC_SAMPLING_LABEL 1089
// The colour a document with an alpha channel is flattened onto, and the
// line that says what becomes of its transparency.
#define IDC_BACKGROUND_LABEL 1090
#define IDC_BACKGROUND_COMBO 1091
#define IDC_BACKGROUND_NOTE 1092
// In the same row, in their place for a document that can be saved without
// re-compressing: the box, and the lines that say what it keeps.
#define IDC_LOSSLESS 1093
#define IDC_LOSSLESS_NOTE 1094

// The name prompt.
#define IDC_PROMPT_EDIT 1000
#define IDC_PROMPT_TEXT 1001

// The target search's progress box: the search's percentage, which its caption
// also carries but which the box's width cuts off there.
#define IDC_TARGET_PERCENT 1002
