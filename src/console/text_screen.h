// The console's text screen: the 80 x 25 cells, cursor and colour exactly as
// the PC video buffer holds them. Every operation changes only this model;
// present_screen hands it to the host display, which sends what changed.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string_view>

#include "platform/display.h"

namespace vorna::console {

struct Console;

struct TextScreen {
  std::uint8_t columns = platform::kScreenColumns;
  std::uint8_t rows = platform::kScreenRows;
  std::uint8_t window_top = 1;
  std::uint8_t window_bottom = platform::kScreenRows - 1;
  std::uint8_t cursor_row = 1;
  std::uint8_t cursor_column = 1;  // columns + 1 is the pending-wrap state
  std::uint8_t current_fg = 7;
  std::uint8_t current_bg = 0;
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

  platform::Cell& cell(int row, int column) { return platform::cell_at(cells, row, column); }
  const platform::Cell& cell(int row, int column) const {
    return platform::cell_at(cells, row, column);
  }
};

enum class CursorStyle { hidden, underline, half_block, as_set };

// Takes stock of the display at process start.
void start_text_screen(Console& console);

void clear_screen(Console& console);
void set_colour(Console& console, std::optional<int> fg, std::optional<int> bg = std::nullopt,
                std::source_location where = std::source_location::current());
void move_cursor(Console& console, int row, int column,
                 std::optional<int> visibility = std::nullopt,
                 std::source_location where = std::source_location::current());
void print_line(Console& console, std::string_view text);
void write_text(Console& console, std::string_view text);
void new_line(Console& console);
void ring_bell(Console& console);
void place_cursor(Console& console, int row, int column);
void set_cursor_style(Console& console, CursorStyle style);
void toggle_label_line(Console& console);
void restore_console(Console& console);

// The screen side of write_text, new_line and print_line, used also when
// standard output is redirected: the line editor's echo always stays on the
// screen.
void write_on_screen(Console& console, std::string_view text);
void new_line_on_screen(Console& console);
void print_line_on_screen(Console& console, std::string_view text);

// Plain bytes sent to the console as a teletype: CR, LF and BEL act, every
// other byte is its glyph, the cells keep their attributes.
void write_console_output(Console& console, std::string_view bytes);

// Mirrors the model onto the host display.
void present_screen(Console& console);

}  // namespace vorna::console
