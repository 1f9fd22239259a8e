/*
 * Turns measured sizing points into one self-contained SVG string, with file size and SSIM plotted
 * against quality. curvePlot first walks the points to fix the two vertical scales, then appends
 * title, axes and one polyline per measure. Axes and curves share the same Scale objects and xOf,
 * so the tick labels match the lines.
 */
#include "host/CurvePlot.h"

#include <math.h>
#include <stdio.h>

namespace {

constexpr double left = 70, top = 40, plotWidth = 600, plotHeight = 360;

// Maps a value to an SVG y, which grows downward, so high lands at the top edge. With low 0 and
// high 200, a value of 50 gives 40 + 360 * 0.75 = 310. An empty range puts everything on the
// bottom edge instead of dividing by zero.
struct Scale {
  double low, high;
  double y(double value) const {
    return high > low ? top + plotHeight * (1 - (value - low) / (high - low)) : top + plotHeight;
  }
};

double xOf(int quality) { return left + plotWidth * quality / 100.0; }

std::string number(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string polyline(const std::vector<SizingPoint>& points, const Scale& scale, bool ssim,
                     const char* colour) {
  std::string path =
      "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"";
  for (const SizingPoint& point : points) {
    const double value = ssim ? point.ssim : point.bytes / 1024.0;
    // A point without a finite value is left out, and the line joins its neighbours directly.
    if (!isfinite(value)) continue;
    path += number(xOf(point.settings.quality)) + "," + number(scale.y(value)) + " ";
  }
  return path + "\"/>\n";
}

// The text goes into the markup as it is, so it must hold no characters that XML reserves.
std::string label(double x, double y, const std::string& text, const char* anchor = "middle") {
  return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor + "\">" +
         text + "</text>\n";
}

std::string axes(const Scale& kilobytes, const Scale& ssim) {
  std::string svg = "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
                    number(plotWidth) + "\" height=\"" + number(plotHeight) +
                    "\" fill=\"none\" stroke=\"#444\"/>\n";
  for (int quality = 0; quality <= 100; quality += 10)
    svg += label(xOf(quality), top + plotHeight + 18, std::to_string(quality));
  for (int step = 0; step <= 4; step++) {
    const double k = kilobytes.low + (kilobytes.high - kilobytes.low) * step / 4;
    const double s = ssim.low + (ssim.high - ssim.low) * step / 4;
    // Four decimals, because the SSIM range can be as narrow as 0.01, where ticks lie 0.0025 apart
    // and number() would print them alike.
    char text[32];
    snprintf(text, sizeof text, "%.4f", s);
    svg += label(left - 6, kilobytes.y(k) + 4, number(k), "end");
    svg += label(left + plotWidth + 6, ssim.y(s) + 4, text, "start");
  }
  svg += label(left + plotWidth / 2, top + plotHeight + 36, "quality");
  svg += label(left, top - 12, "file size (K)", "start");
  svg += label(left + plotWidth, top - 12, "SSIM", "end");
  return svg;
}

}  // namespace

std::string curvePlot(const std::vector<SizingPoint>& points, const AcceptedSettings& settings) {
  // Starting at 1 K keeps the size range from being empty, even without points.
  Scale kilobytes = {0, 1};
  Scale ssim = {1, 1};
  for (const SizingPoint& point : points) {
    if (point.bytes / 1024.0 > kilobytes.high) kilobytes.high = point.bytes / 1024.0;
    if (isfinite(point.ssim) && point.ssim < ssim.low) ssim.low = point.ssim;
  }
  // When no point lies below 1, the axis runs from 0.99 to 1.
  if (ssim.low >= ssim.high) ssim.low = ssim.high - 0.01;
  char title[160];
  snprintf(title, sizeof title,
           "size and SSIM over quality (smoothing %d, progressive %s, sampling %s, "
           "optimize Huffman %s)",
           int(settings.smoothing), settings.progressive ? "on" : "off", samplingName(settings),
           settings.optimizeHuffman ? "on" : "off");
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"460\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"800\" height=\"460\" "
      "fill=\"white\"/>\n";
  svg += label(400, 18, title);
  svg += axes(kilobytes, ssim);
  svg += polyline(points, kilobytes, false, "#1f5fbf");
  svg += polyline(points, ssim, true, "#c0392b");
  return svg + "</svg>\n";
}
