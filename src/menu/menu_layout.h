// Where and how the destination menu is drawn. The fields are single
// precision; every use as a colour, row or column rounds to the nearest
// integer, a half going to the even neighbour, after any sum is formed.
#pragma once

#include <cmath>
#include <cstdint>

namespace vorna::menu {

struct MenuLayout {
  float style = 0;
  float foreground = 0;
  float background = 0;
  float top_row = 0;
  float left_column = 0;
  std::int16_t first_item_row = 0;
};

// Nearest integer, halves to even (the default rounding mode). Values that
// no 16-bit argument can hold (and NaN) come out as -32769, which every
// screen operation refuses with its own error instead of overflowing here.
inline int round_half_even(float value) {
  constexpr float kLow = -32768.0f;
  constexpr float kHigh = 32767.0f;
  constexpr int kOutOfRange = -32769;
  float rounded = std::nearbyint(value);
  if (!(rounded >= kLow && rounded <= kHigh)) return kOutOfRange;
  return static_cast<int>(rounded);
}

// A field plus a whole offset, summed in single precision before rounding.
inline int round_sum(float value, int offset) {
  float sum = value + static_cast<float>(offset);
  return round_half_even(sum);
}

}  // namespace vorna::menu
