#include "engine/tuned/ScanScripts.h"

namespace {

// {components, {component indices}, Ss, Se, Ah, Al}
#define SCAN1(c, ss, se, ah, al) \
  { 1, {c, 0, 0, 0}, ss, se, ah, al }
#define DC3(ah, al) \
  { 3, {0, 1, 2, 0}, 0, 0, ah, al }
#define DC1(ah, al) \
  { 1, {0, 0, 0, 0}, 0, 0, ah, al }

// The library's script (jcparam.c's jpeg_simple_progression), restated so
// that the candidates are one table.
constexpr jpeg_scan_info colourSimple[] = {DC3(0, 1),
                                           SCAN1(0, 1, 5, 0, 2),
                                           SCAN1(2, 1, 63, 0, 1),
                                           SCAN1(1, 1, 63, 0, 1),
                                           SCAN1(0, 6, 63, 0, 2),
                                           SCAN1(0, 1, 63, 2, 1),
                                           DC3(1, 0),
                                           SCAN1(2, 1, 63, 1, 0),
                                           SCAN1(1, 1, 63, 1, 0),
                                           SCAN1(0, 1, 63, 1, 0)};
// No successive approximation: each coefficient sent once, luma in two bands.
constexpr jpeg_scan_info colourSpectral[] = {DC3(0, 0), SCAN1(0, 1, 5, 0, 0), SCAN1(1, 1, 63, 0, 0),
                                             SCAN1(2, 1, 63, 0, 0), SCAN1(0, 6, 63, 0, 0)};
// A finer luma split, for smooth images whose high bands are mostly empty.
constexpr jpeg_scan_info colourFine[] = {DC3(0, 0),
                                         SCAN1(0, 1, 2, 0, 0),
                                         SCAN1(1, 1, 63, 0, 0),
                                         SCAN1(2, 1, 63, 0, 0),
                                         SCAN1(0, 3, 9, 0, 0),
                                         SCAN1(0, 10, 63, 0, 0)};
// Successive approximation for luma alone, chroma sent whole.
constexpr jpeg_scan_info colourLumaRefined[] = {DC3(0, 0),
                                                SCAN1(0, 1, 5, 0, 1),
                                                SCAN1(1, 1, 63, 0, 0),
                                                SCAN1(2, 1, 63, 0, 0),
                                                SCAN1(0, 6, 63, 0, 1),
                                                SCAN1(0, 1, 63, 1, 0)};

constexpr jpeg_scan_info graySimple[] = {
    DC1(0, 1), SCAN1(0, 1, 5, 0, 2), SCAN1(0, 6, 63, 0, 2), SCAN1(0, 1, 63, 2, 1),
    DC1(1, 0), SCAN1(0, 1, 63, 1, 0)};
constexpr jpeg_scan_info graySpectral[] = {DC1(0, 0), SCAN1(0, 1, 5, 0, 0), SCAN1(0, 6, 63, 0, 0)};
constexpr jpeg_scan_info grayFine[] = {DC1(0, 0), SCAN1(0, 1, 2, 0, 0), SCAN1(0, 3, 9, 0, 0),
                                       SCAN1(0, 10, 63, 0, 0)};
constexpr jpeg_scan_info grayRefined[] = {DC1(0, 0), SCAN1(0, 1, 5, 0, 1), SCAN1(0, 6, 63, 0, 1),
                                          SCAN1(0, 1, 63, 1, 0)};

#undef SCAN1
#undef DC3
#undef DC1

template <int N>
constexpr ScanScript scriptOf(const jpeg_scan_info (&scans)[N]) {
  return {scans, N};
}

constexpr ScanScript colourScripts[] = {scriptOf(colourSimple), scriptOf(colourSpectral),
                                        scriptOf(colourFine), scriptOf(colourLumaRefined)};
constexpr ScanScript grayScripts[] = {scriptOf(graySimple), scriptOf(graySpectral),
                                      scriptOf(grayFine), scriptOf(grayRefined)};
static_assert(sizeof colourScripts == sizeof grayScripts, "as many candidates for either");
static_assert(sizeof colourScripts / sizeof colourScripts[0] == maxScanScripts, "every candidate");

}  // namespace

int scanScriptCount() { return int(sizeof colourScripts / sizeof colourScripts[0]); }

ScanScript scanScript(int components, int index) {
  return components == 1 ? grayScripts[index] : colourScripts[index];
}
