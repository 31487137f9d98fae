// Expected screens for golden tests: a grid filled with blanks of one
// attribute, texts written onto it (readable UTF-8 or raw code page 437
// bytes), compared with the model cell by cell, glyph and attribute.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace vorna::testing {

class GoldenScreen {
 public:
  explicit GoldenScreen(std::uint8_t blank_attribute);

  // Each code point of `utf8` becomes its code page 437 byte.
  GoldenScreen& put(int row, int column, std::string_view utf8, std::uint8_t attribute);
  GoldenScreen& put_bytes(int row, int column, std::string_view bytes, std::uint8_t attribute);

  const platform::CellGrid& cells() const { return cells_; }

 private:
  platform::CellGrid cells_;
};

// Lists every row that differs, as text and as attributes, when they do.
::testing::AssertionResult same_screen(const GoldenScreen& expected,
                                       const platform::CellGrid& actual);

// A row of the grid as readable UTF-8.
std::string row_as_utf8(const platform::CellGrid& cells, int row);

}  // namespace vorna::testing
