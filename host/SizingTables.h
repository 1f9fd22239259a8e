// The estimate and curve commands: exact sizes from the module's sizing
// engine (host/SizingClient.h), printed as tables.
//   estimate  the size for the settings, and what every option one change away
//             costs: each switch toggled, smoothing 0 and ±10, and for a
//             document with an alpha channel the other smoothing regions
//   curve     all 101 qualities with the other settings as given: size, SSIM
//             and PSNR, printed, or as CSV (quality,bytes,ssim,psnr) and an SVG
//             plot
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/Document.h"
#include "host/PluginModule.h"
#include "host/SizingClient.h"
#include "host/StoredOptionsForgery.h"

// One option changed from the settings, in words ("progressive on").
struct OptionChange {
  std::string label;
  AcceptedSettings settings;
};

// Every setting one change away from `settings` for this document.
std::vector<OptionChange> changesOneAway(const AcceptedSettings& settings, bool hasAlpha);

// The settings' size (first) and each change's, measured at once. False with
// the reason when the module could not measure them.
bool measureChanges(PluginModule& module, HWND owner, const Document& document,
                    const AcceptedSettings& settings, const std::vector<OptionChange>& changes,
                    std::vector<uint32_t>* sizes, SizingSession* session, std::string* error);

// A change in bytes and per cent as the dialog shows it: "-6.0 K (-2.0 %)".
std::string costText(uint32_t base, uint32_t changed);

int runEstimateTable(PluginModule& module, HWND owner, const Document& document,
                     const AcceptedSettings& settings, int32_t workers);

struct CurveFiles {
  std::string csv;  // empty: none
  std::string svg;
};

// The 101 qualities; false with the reason when they could not be measured.
bool measureCurve(PluginModule& module, HWND owner, const Document& document,
                  const AcceptedSettings& settings, std::vector<SizingPoint>* points,
                  SizingSession* session, std::string* error);

// "inf" for an identical image, otherwise the figure with `decimals`.
std::string measureText(double value, int decimals);

int runCurve(PluginModule& module, HWND owner, const Document& document,
             const AcceptedSettings& settings, const CurveFiles& files, int32_t workers);
