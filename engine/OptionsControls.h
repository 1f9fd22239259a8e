// The ids of the options dialog's controls (dialog 101) that the engine reads
// or brings into line with the job's settings.
#pragma once

constexpr int progressiveBoxId = 1005;  // "Progressive"
constexpr int betterImageBoxId = 1006;  // "Better Image"
constexpr int huffmanBoxId = 1007;      // "Huffman code"
constexpr int qualityEditId = 1039;
constexpr int smoothingEditId = 1041;
constexpr int foreButtonId = 1068;  // "Fore"
constexpr int backButtonId = 1069;  // "Back"
constexpr int bothButtonId = 1070;  // "Both"
