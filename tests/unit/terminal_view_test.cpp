// Which model cells a terminal of each size shows, and where: the view
// worked out as plain data, without a terminal.
#include "platform/terminal_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/display.h"

namespace vorna::platform {
namespace {

// Every cell tells where it came from: its glyph the model row ('A' for
// row 1), its attribute the column.
CellGrid marked_grid() {
  CellGrid cells;
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      cell_at(cells, row, column) = {static_cast<std::uint8_t>('A' + row - 1),
                                     static_cast<std::uint8_t>(column)};
  return cells;
}

// The marked grid with row 25 blank, as most of the program's screens are.
CellGrid grid_with_blank_last_row() {
  CellGrid cells = marked_grid();
  for (int column = 1; column <= kScreenColumns; ++column)
    cell_at(cells, kScreenRows, column) = {0x20, 0x07};
  return cells;
}

TEST(TerminalView, IsTooSmallBelow80x24) {
  struct Case {
    TerminalSize size;
    bool too_small;
  };
  for (const auto& [size, expected] : {
           Case{{25, 80}, false},
           Case{{24, 80}, false},
           Case{{60, 200}, false},
           Case{{23, 80}, true},
           Case{{25, 79}, true},
           Case{{1, 1}, true},
       }) {
    SCOPED_TRACE(::testing::Message() << size.columns << " x " << size.rows);
    EXPECT_EQ(too_small(size), expected);
  }
}

// Only a 24-row terminal that is wide enough drops a row: row 1 while row
// 25 shows nothing, so the screen's top stays put; row 2 while row 25 holds
// a glyph or the visible cursor, so what is typed there is never covered.
TEST(TerminalView, A24RowTerminalStartsOnRow2WhileRow25ShowsSomething) {
  struct Case {
    const char* name;
    TerminalSize size;
    int column;  // of row 25 given `glyph`; 0 for none
    std::uint8_t glyph;
    CursorView cursor;
    int first_row;
  };
  const CursorView away{10, 5, CursorLook::underline};
  const CursorView underline_25{25, 1, CursorLook::underline};
  const CursorView block_25{25, 80, CursorLook::half_block};
  const CursorView usual_25{25, 7, CursorLook::usual};
  const CursorView hidden_25{25, 1, CursorLook::hidden};
  const CursorView underline_24{24, 1, CursorLook::underline};
  for (const auto& c : {
           Case{"25 rows, row 25 used", {25, 80}, 1, 'x', away, 1},
           Case{"24 rows, row 25 blank", {24, 80}, 0, 0, away, 1},
           Case{"24 rows, NUL on row 25", {24, 80}, 1, 0x00, away, 1},
           Case{"24 rows, 0xFF on row 25", {24, 80}, 40, 0xFF, away, 1},
           Case{"24 rows, a glyph in row 25's first column", {24, 80}, 1, '1', away, 2},
           Case{"24 rows, a glyph in row 25's last column", {24, 80}, 80, '3', away, 2},
           Case{"24 rows, the underline cursor on row 25", {24, 80}, 0, 0, underline_25, 2},
           Case{"24 rows, the block cursor on row 25", {24, 80}, 0, 0, block_25, 2},
           Case{"24 rows, the usual cursor on row 25", {24, 80}, 0, 0, usual_25, 2},
           Case{"24 rows, a hidden cursor on row 25", {24, 80}, 0, 0, hidden_25, 1},
           Case{"24 rows, the cursor on row 24", {24, 80}, 0, 0, underline_24, 1},
           Case{"30 rows, row 25 used", {30, 80}, 1, 'x', away, 1},
           Case{"24 rows too narrow, row 25 used", {24, 79}, 1, 'x', away, 1},
           Case{"23 rows, row 25 used", {23, 80}, 1, 'x', away, 1},
       }) {
    SCOPED_TRACE(c.name);
    CellGrid cells = grid_with_blank_last_row();
    if (c.column != 0) cell_at(cells, kScreenRows, c.column).glyph = c.glyph;
    EXPECT_EQ(first_model_row(c.size, cells, c.cursor), c.first_row);
  }
}

// Each view row shows the model row `first_row` down from it, as far as
// the terminal has rows and the model has rows left; rows past that are
// blank. A terminal too small for the screen shows the size it needs, black
// on light grey, across the columns of its last row that fits; the columns
// past the terminal's edge keep the model's cells.
TEST(TerminalView, ShowsTheModelFromTheFirstRowAndTheSizeNeeded) {
  struct Case {
    TerminalSize size;
    int first_row;
    bool notice;
    int shown_rows;
    int notice_row;  // 0 for none
    std::string notice_text;
  };
  const CellGrid cells = marked_grid();
  for (const auto& c : {
           Case{{25, 80}, 1, true, 25, 0, ""},
           Case{{40, 100}, 1, true, 25, 0, ""},
           Case{{24, 80}, 1, true, 24, 0, ""},
           Case{{24, 80}, 2, true, 24, 0, ""},
           Case{{10, 40}, 1, true, 10, 10, " vorna needs 80 x 24, has 40 x 10 "},
           Case{{10, 40}, 1, false, 10, 0, ""},
           Case{{20, 100}, 1, true, 20, 20, " vorna needs 80 x 24, has 100 x 20 "},
           Case{{23, 80}, 1, true, 23, 23, " vorna needs 80 x 24, has 80 x 23 "},
           Case{{25, 79}, 1, true, 25, 25, " vorna needs 80 x 24, has 79 x 25 "},
           Case{{30, 60}, 1, true, 25, 25, " vorna needs 80 x 24, has 60 x 30 "},
           Case{{5, 20}, 1, true, 5, 5, " vorna needs 80 x 24"},
           Case{{1, 1}, 1, true, 1, 1, " "},
       }) {
    SCOPED_TRACE(::testing::Message() << c.size.columns << " x " << c.size.rows << " from row "
                                      << c.first_row << (c.notice ? "" : ", no notice"));
    CellGrid view = compose_view(c.size, cells, c.first_row, c.notice);
    int notice_width = std::min(c.size.columns, kScreenColumns);
    std::string notice = c.notice_text;
    notice.resize(static_cast<std::size_t>(notice_width), ' ');
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        Cell expected{};
        if (row == c.notice_row && column <= notice_width)
          expected = {static_cast<std::uint8_t>(notice[static_cast<std::size_t>(column - 1)]),
                      0x70};
        else if (row <= c.shown_rows)
          expected = cell_at(cells, row + c.first_row - 1, column);
        ASSERT_EQ(cell_at(view, row, column), expected) << "row " << row << ", column " << column;
      }
    }
  }
}

}  // namespace
}  // namespace vorna::platform
