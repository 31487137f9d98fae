/*
 * Builds an expected screen and compares it with an actual one. put turns UTF-8 into code points,
 * those into code page 437 bytes, and leaves the writing to put_bytes, so both ways of adding text
 * wrap alike. same_screen walks the rows and, for those that differ, prints characters and
 * attributes from both grids.
 */
#include "support/golden_screen.h"

#include <cstdio>
#include <stdexcept>

#include "platform/cp437.h"

namespace vorna::testing {
namespace {

// The text must be well-formed UTF-8, as the lead byte alone decides how many bytes are taken.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The mask keeps the lead's payload bits. For C3 A9, extra is 1 and the mask 1F, leaving 3;
    // shifting by six and adding 29 gives E9.
    char32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(extra); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += code;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string attribute_row(const platform::CellGrid& cells, int row) {
  std::string out;
  // Room for two hex digits and the closing null.
  char hex[4];
  for (int column = 1; column <= platform::kScreenColumns; ++column) {
    std::snprintf(hex, sizeof hex, "%02X", platform::cell_at(cells, row, column).attribute);
    out += hex;
  }
  return out;
}

}  // namespace

GoldenScreen::GoldenScreen(std::uint8_t blank_attribute) {
  cells_.fill(platform::Cell{0x20, blank_attribute});
}

GoldenScreen& GoldenScreen::put(int row, int column, std::string_view utf8,
                                std::uint8_t attribute) {
  std::string bytes;
  for (char32_t code : decode_utf8(utf8)) {
    auto byte = platform::cp437_byte(code);
    // A glyph outside the code page is a mistake in the test itself, so it throws instead of
    // leaving a wrong cell to compare.
    if (!byte) throw std::invalid_argument("no code page 437 byte for a golden glyph");
    bytes += static_cast<char>(*byte);
  }
  return put_bytes(row, column, bytes, attribute);
}

GoldenScreen& GoldenScreen::put_bytes(int row, int column, std::string_view bytes,
                                      std::uint8_t attribute) {
  for (char ch : bytes) {
    // The wrap is made just before the next byte, so text ending in the last column leaves the row
    // alone. Rows are not checked; the caller must keep the text on the grid.
    if (column > platform::kScreenColumns) ++row, column = 1;
    platform::cell_at(cells_, row, column++) = {static_cast<std::uint8_t>(ch), attribute};
  }
  return *this;
}

std::string row_as_utf8(const platform::CellGrid& cells, int row) {
  std::string out;
  for (int column = 1; column <= platform::kScreenColumns; ++column)
    out +=
        platform::utf8_encode(platform::cp437_glyph(platform::cell_at(cells, row, column).glyph));
  return out;
}

::testing::AssertionResult same_screen(const GoldenScreen& expected,
                                       const platform::CellGrid& actual) {
  std::string report;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    bool same = true;
    for (int column = 1; column <= platform::kScreenColumns; ++column)
      same = same && platform::cell_at(expected.cells(), row, column) ==
                         platform::cell_at(actual, row, column);
    // Only differing rows add to the report, so an empty report means equal screens. When just a
    // colour is wrong, the two text lines match and the hex lines show the difference.
    if (same) continue;
    report += "\nrow " + std::to_string(row) + "\n  expected |" +
              row_as_utf8(expected.cells(), row) + "|\n  actual   |" + row_as_utf8(actual, row) +
              "|\n  expected " + attribute_row(expected.cells(), row) + "\n  actual   " +
              attribute_row(actual, row);
  }
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screens differ:" << report;
}

}  // namespace vorna::testing
