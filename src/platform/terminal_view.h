// Which of the model's cells a terminal of a given size shows, and where:
// the whole screen, the screen less its first or last row on 24 rows, or
// what fits with a notice of the size needed.
#pragma once

#include "platform/display.h"

namespace vorna::platform {

struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;
};

// Too small to show the screen, even with row 1 or row 25 left out.
bool too_small(TerminalSize size);

// The model row on the terminal's first row: 2 on a 24-row terminal while
// the last row shows something.
int first_model_row(TerminalSize size, const CellGrid& cells, const CursorView& cursor);

// What the terminal is to show, in its own rows: the model's rows from
// `first_row`, and on a terminal too small for the screen a notice of the
// size needed over the last row that fits, unless `notice` is false (the
// program is over: the notice leaves with it).
CellGrid compose_view(TerminalSize size, const CellGrid& cells, int first_row, bool notice = true);

}  // namespace vorna::platform
