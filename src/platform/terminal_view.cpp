#include "platform/terminal_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorna::platform {
namespace {

// The smallest terminal that shows the whole screen, with row 1 or row 25
// left out.
constexpr int kLeastRows = kScreenRows - 1;

// Glyphs that show nothing on a blank background.
bool shows_nothing(std::uint8_t glyph) { return glyph == 0x20 || glyph == 0x00 || glyph == 0xFF; }

void write_size_notice(TerminalSize size, CellGrid& view) {
  std::string notice = " vorna needs " + std::to_string(kScreenColumns) + " x " +
                       std::to_string(kLeastRows) + ", has " + std::to_string(size.columns) +
                       " x " + std::to_string(size.rows) + " ";
  int row = std::min(size.rows, kScreenRows);
  for (int column = 1; column <= std::min(size.columns, kScreenColumns); ++column) {
    auto index = static_cast<std::size_t>(column - 1);
    std::uint8_t glyph = index < notice.size() ? static_cast<std::uint8_t>(notice[index]) : 0x20;
    cell_at(view, row, column) = {glyph, 0x70};
  }
}

}  // namespace

bool too_small(TerminalSize size) {
  return size.rows < kLeastRows || size.columns < kScreenColumns;
}

// A 24-row terminal shows rows 1 to 24, or rows 2 to 25 while row 25 shows
// something (the label line, a word written there, the cursor): the screen
// then looks scrolled by one row, every row keeps its neighbours, and the
// row being typed on is never covered.
int first_model_row(TerminalSize size, const CellGrid& cells, const CursorView& cursor) {
  if (size.rows != kLeastRows || too_small(size)) return 1;
  bool used = cursor.row == kScreenRows && cursor.look != CursorLook::hidden;
  for (int column = 1; column <= kScreenColumns && !used; ++column)
    used = !shows_nothing(cell_at(cells, kScreenRows, column).glyph);
  return used ? 2 : 1;
}

CellGrid compose_view(TerminalSize size, const CellGrid& cells, int first_row, bool notice) {
  CellGrid view;
  int shown_rows = std::min(size.rows, kScreenRows - first_row + 1);
  for (int row = 1; row <= shown_rows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      cell_at(view, row, column) = cell_at(cells, row + first_row - 1, column);
  if (notice && too_small(size)) write_size_notice(size, view);
  return view;
}

}  // namespace vorna::platform
