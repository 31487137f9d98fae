// The console's text screen: the 80 x 25 cells, cursor and colour exactly as
// the PC video buffer holds them, and what the host display needs to mirror
// them. Only the console layer sees it; the layers above use the operations
// of console/text_screen.h.
#pragma once

#include <cstdint>
#include <optional>

#include "console/colours.h"
#include "platform/display.h"

namespace vorna::console {

struct TextScreen {
  std::uint8_t columns = platform::kScreenColumns;
  std::uint8_t rows = platform::kScreenRows;
  std::uint8_t window_top = 1;
  std::uint8_t window_bottom = platform::kScreenRows - 1;
  std::uint8_t cursor_row = 1;
  std::uint8_t cursor_column = 1;  // columns + 1 is the pending-wrap state
  std::uint8_t current_fg = kLightGrey;
  std::uint8_t current_bg = kBlack;
  std::uint8_t attribute = 0x07;
  bool cursor_visible = false;
  bool label_line_shown = false;
  bool editing = false;
  bool used = false;
  // The host keeps its own cursor look; "usual" puts it back at the end.
  platform::CursorLook start_cursor_shape = platform::CursorLook::usual;

  // Beyond the PC record: what the host needs to mirror the model.
  platform::CellGrid cells{};
  platform::CursorLook cursor_look = platform::CursorLook::hidden;
  bool mode_switch_pending = false;
  bool scroll_pending = false;
  // Where the next key acts, as the program last said (show_key_cells),
  // and the PC cursor then: the mark holds while that cursor stays there.
  struct KeyMark {
    platform::KeyCells cells;
    std::uint8_t cursor_row = 0;
    std::uint8_t cursor_column = 0;
  };
  std::optional<KeyMark> key_mark;

  platform::Cell& cell(int row, int column) { return platform::cell_at(cells, row, column); }
  const platform::Cell& cell(int row, int column) const {
    return platform::cell_at(cells, row, column);
  }
};

}  // namespace vorna::console
