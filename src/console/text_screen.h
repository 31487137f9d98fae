// The console's text screen operations, as the layers above call them. Every
// operation changes only the model (console/text_screen_state.h);
// present_screen hands it to the host display, which sends what changed.
#pragma once

#include <optional>
#include <source_location>
#include <string_view>

namespace vorna::console {

struct Console;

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
// The next key acts on `width` cells of `row` from `column` (the light
// bar's entry): while the program waits with the cursor hidden, the host's
// cursor stands on one of them, for screen readers and braille displays.
// The PC cursor stays as it is; the mark holds while it does not move.
void show_key_cells(Console& console, int row, int column, int width);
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
