// The curve as an SVG drawing: file size over quality 0 to 100 (left axis,
// K), SSIM beside it (right axis, from the lowest measured to 1).
#pragma once

#include <string>
#include <vector>

#include "host/SizingClient.h"
#include "host/StoredOptionsForgery.h"

std::string curvePlot(const std::vector<SizingPoint>& points, const AcceptedSettings& settings);
