/*
 * Builds PC cell grids and checks them against what the emulator shows, one cell at a time from
 * row 1, column 1. Both comparisons walk the emulator's whole screen and stop at the first
 * difference, so a failure names a single position as "row,column".
 */
#include "e2e/emulator_screens.h"

#include <string>

#include "platform/cp437.h"

namespace vorna::e2e {
namespace {

using platform::cell_at;
using platform::CellGrid;

bool is_blank(std::uint8_t glyph) { return glyph == 0x20 || glyph == 0x00; }

// What is wrong with one cell, or nothing; outside the PC's 80 x 25 the
// terminal must show untouched blanks.
const char* cell_fault(const TerminalEmulator& screen, const CellGrid& cells, int row, int column,
                       bool sixteen) {
  auto shown = screen.cell(row, column);
  // Must come before cell_at: a screen larger than 80 x 25 is walked in full, but the grid has no
  // cells out there.
  if (row > platform::kScreenRows || column > platform::kScreenColumns)
    return shown.glyph != U' ' || shown.bg != -1 ? " outside the screen" : nullptr;
  auto cell = cell_at(cells, row, column);
  int fg = cell.attribute & 0x0F;
  // Bits 4 to 6 are the background and bit 7 is blink, so 0x9E means background 1, foreground 14,
  // blinking.
  if (shown.glyph != shown_glyph(cell.glyph) || shown.bg_pc() != (cell.attribute >> 4 & 7))
    return " glyph or background";
  if (is_blank(cell.glyph)) return nullptr;
  // Without sixteen colours, foreground 14 has to show as colour 6 in bold; with them, bold is not
  // looked at.
  bool colour =
      sixteen ? shown.fg_pc() == fg : shown.fg_pc() == (fg & 7) && shown.bold == (fg >= 8);
  if (!colour || shown.blink != ((cell.attribute & 0x80) != 0)) return " foreground or blink";
  return nullptr;
}

}  // namespace

CellGrid blank_grid(std::uint8_t attribute) {
  CellGrid cells;
  cells.fill(platform::Cell{0x20, attribute});
  return cells;
}

void fill(CellGrid& cells, int row, int first, std::string_view text, std::uint8_t attribute) {
  // Each char fills one cell as a code page 437 byte, so UTF-8 text would spread over several.
  for (std::size_t i = 0; i < text.size(); ++i)
    cell_at(cells, row, first + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]),
                                                        attribute};
}

char32_t shown_glyph(std::uint8_t byte) { return byte == 0 ? U' ' : platform::cp437_glyph(byte); }

testing::AssertionResult shows_exactly(const TerminalEmulator& screen, const CellGrid& cells,
                                       bool sixteen) {
  for (int row = 1; row <= screen.rows(); ++row)
    for (int column = 1; column <= screen.columns(); ++column)
      if (auto fault = cell_fault(screen, cells, row, column, sixteen))
        return testing::AssertionFailure()
               << std::to_string(row) << "," << std::to_string(column) << fault;
  return testing::AssertionSuccess();
}

testing::AssertionResult shows_alike(const TerminalEmulator& screen,
                                     const TerminalEmulator& other) {
  // The bounds come from `screen` alone, so `other` must be at least as large.
  for (int row = 1; row <= screen.rows(); ++row)
    for (int column = 1; column <= screen.columns(); ++column) {
      auto a = screen.cell(row, column);
      auto b = other.cell(row, column);
      // Reverse video paints a blank in its foreground colour, so a reversed one is compared in
      // full.
      bool blank = a.glyph == U' ' && !a.reverse;  // shows only its background
      bool same = a.glyph == b.glyph && a.bg == b.bg && a.reverse == b.reverse &&
                  (blank || (a.fg == b.fg && a.bold == b.bold && a.blink == b.blink));
      if (!same) return testing::AssertionFailure() << row << "," << column << " differs";
    }
  return testing::AssertionSuccess();
}

}  // namespace vorna::e2e
