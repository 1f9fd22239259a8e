/*
 * Looks up background colours by number and weighs a colour down to gray; a number outside the
 * table falls back to keepColoursUnder.
 */
#include "engine/settings/Backgrounds.h"

namespace {

const BackgroundColour colours[backgroundCount] = {
    {"None", "", {0, 0, 0}},       {"White", "white", {255, 255, 255}},
    {"Black", "black", {0, 0, 0}}, {"Gray", "gray", {128, 128, 128}},
    {"Red", "red", {255, 0, 0}},   {"Green", "green", {0, 128, 0}},
    {"Blue", "blue", {0, 0, 255}},
};

}  // namespace

const BackgroundColour& backgroundColour(uint8_t choice) {
  return colours[choice < backgroundCount ? choice : keepColoursUnder];
}

uint8_t validBackground(int32_t stored) {
  return stored >= 0 && stored < backgroundCount ? uint8_t(stored) : keepColoursUnder;
}

void grayBackground(const uint8_t rgb[3], uint8_t gray[3]) {
  // The weights sum to 1000 and the 500 rounds: green {0, 128, 0} gives 75636 / 1000 = 75.
  const uint8_t value = uint8_t((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
  gray[0] = gray[1] = gray[2] = value;
}
