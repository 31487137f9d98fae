// The text screen model. Rows and columns count from 1; cursor_column may be
// columns + 1, the pending-wrap state: the last column was just written and
// the next glyph first moves to a new row.
#include "console/text_screen.h"

#include <algorithm>
#include <string>

#include "console/colours.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/standard_output_state.h"

namespace vorna::console {
namespace {

constexpr int kTabWidth = 8;
constexpr int kLabelFieldWidth = 8;

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

// Fills with spaces in the given attribute, so a blanked row takes on that background colour.
void fill_row(TextScreen& s, int row, std::uint8_t attribute) {
  for (int column = 1; column <= s.columns; ++column) s.cell(row, column) = {0x20, attribute};
}

// Moves the window's rows up by one and loses the top one. Going downwards matters: each row is
// copied before it is overwritten. Rows outside the window stay as they are.
void scroll_window(TextScreen& s) {
  for (int row = s.window_top; row < s.window_bottom; ++row)
    for (int column = 1; column <= s.columns; ++column)
      s.cell(row, column) = s.cell(row + 1, column);
  fill_row(s, s.window_bottom, s.attribute);
}

// Writes the numbers 1, 2, 3 and so on into the last row, each at the left of a field of 8
// columns. With 80 columns that makes 10 fields, starting at columns 1, 9, 17 up to 73; columns
// left over get spaces.
void draw_label_line(TextScreen& s) {
  std::string labels;
  for (int k = 1; k <= s.columns / kLabelFieldWidth; ++k) {
    std::string field = std::to_string(k);
    field.resize(kLabelFieldWidth, ' ');
    labels += field;
  }
  for (int column = 1; column <= s.columns; ++column) {
    auto index = static_cast<std::size_t>(column - 1);
    std::uint8_t glyph = index < labels.size() ? static_cast<std::uint8_t>(labels[index]) : 0x20;
    s.cell(s.rows, column) = {glyph, s.attribute};
  }
}

// The first screen operation of the run carries out what start-up marked.
void touch(Console& console) {
  auto& s = console.screen;
  if (s.used) return;
  // From here on present_screen draws and the program's ending restores the console; until then
  // both leave it alone.
  s.used = true;
  if (s.mode_switch_pending) {
    s.cells.fill(platform::Cell{});
    s.mode_switch_pending = false;
  }
  if (s.scroll_pending) {
    scroll_window(s);
    s.scroll_pending = false;
  }
}

// Ends the line and scrolls once the window's bottom is reached. On the last screen row the cursor
// first goes to the window's bottom: with 25 rows and window_bottom 24, a line end on row 25
// scrolls and leaves the cursor at row 24, column 1.
void line_end(TextScreen& s) {
  s.cursor_column = 1;
  if (s.cursor_row == s.rows) s.cursor_row = s.window_bottom;
  if (s.cursor_row == s.window_bottom) {
    if (s.window_top == s.window_bottom)
      fill_row(s, s.window_top, s.attribute);
    else
      scroll_window(s);
  } else {
    ++s.cursor_row;
  }
}

// Cells outside the grid (a cursor placed off the screen) are not written.
void store_cell(TextScreen& s, platform::Cell cell) {
  if (in_range(s.cursor_row, 1, s.rows) && in_range(s.cursor_column, 1, s.columns))
    s.cell(s.cursor_row, s.cursor_column) = cell;
}

// The wrap waits for the next glyph, so filling the last column does not scroll by itself. With 80
// columns the 80th glyph leaves the cursor at 81, and the 81st first ends the line.
void put_glyph(TextScreen& s, std::uint8_t byte) {
  if (s.cursor_column == s.columns + 1) line_end(s);
  store_cell(s, {byte, s.attribute});
  ++s.cursor_column;
}

bool in_window(const TextScreen& s) {
  return in_range(s.cursor_row, s.window_top, s.window_bottom);
}

// Overwrites cells with spaces, at least one, up to the next stop at column 9, 17 and so on. From
// column 3 it writes six and stops at 9; from 9 it writes eight and stops at 17.
void tab(TextScreen& s) {
  do put_glyph(s, 0x20);
  while ((s.cursor_column - 1) % kTabWidth != 0);
}

// Moves without writing or scrolling. Past the last column it goes on to the next row, but at the
// window's bottom it stays put.
void cursor_right(TextScreen& s) {
  if (s.cursor_column + 1 <= s.columns) {
    ++s.cursor_column;
  } else if (in_window(s) && s.cursor_row < s.window_bottom) {
    ++s.cursor_row;
    s.cursor_column = 1;
  }
}

// The mirror of cursor_right: from column 1 it goes to the last column of the row above, but not
// beyond the window's top. From the pending-wrap column it steps back onto the last one.
void cursor_left(TextScreen& s) {
  if (s.cursor_column > 1) {
    --s.cursor_column;
  } else if (in_window(s) && s.cursor_row > s.window_top) {
    --s.cursor_row;
    s.cursor_column = s.columns;
  }
}

// Clears the window and the last row in the current attribute, redrawing the labels if they are
// shown, then puts the cursor at the window's top left.
void clear_model(TextScreen& s) {
  for (int row = s.window_top; row <= s.window_bottom; ++row) fill_row(s, row, s.attribute);
  if (s.label_line_shown)
    draw_label_line(s);
  else
    fill_row(s, s.rows, s.attribute);
  s.cursor_row = s.window_top;
  s.cursor_column = 1;
}

// The control bytes the screen acts on while the line editor is not running.
bool interpret_control(Console& console, std::uint8_t byte) {
  auto& s = console.screen;
  // One control byte a line: the table it is.
  // clang-format off
  switch (byte) {
    case 0x07: ring_bell(console); return true;
    case 0x09: tab(s); return true;
    case 0x0A: line_end(s); return true;
    case 0x0B: s.cursor_row = s.window_top, s.cursor_column = 1; return true;
    case 0x0C: clear_model(s); return true;
    // CR and LF each end the line here, so the two together move down twice. write_console_output
    // treats them separately, as return and feed.
    case 0x0D: line_end(s); return true;
    case 0x1C: cursor_right(s); return true;
    case 0x1D: cursor_left(s); return true;
    case 0x1E: if (in_window(s) && s.cursor_row > s.window_top) --s.cursor_row; return true;
    case 0x1F: if (in_window(s) && s.cursor_row < s.window_bottom) ++s.cursor_row; return true;
    default: return false;
  }
  // clang-format on
}

}  // namespace

// Only sets up the model; what must change on the screen is marked and left for touch, so a
// program that never writes leaves the console as it was.
void start_text_screen(Console& console) {
  auto& s = console.screen;
  s = TextScreen{};
  auto start = console.host.display.start();
  s.cursor_row = static_cast<std::uint8_t>(std::clamp(start.cursor_row, 1, int{s.rows}));
  s.cursor_column = static_cast<std::uint8_t>(std::clamp(start.cursor_column, 1, int{s.columns}));
  if (!start.in_text_mode) {
    s.mode_switch_pending = true;
    s.cursor_row = s.cursor_column = 1;
  }
  if (s.cursor_row == s.rows) {
    // Start on the last row is moved up one, and the pending scroll makes the free row for it.
    s.cursor_row = s.rows - 1;
    s.scroll_pending = true;
  }
}

void clear_screen(Console& console) {
  touch(console);
  clear_model(console.screen);
}

// Both values are checked before either is stored. A missing background keeps the current one, and
// cells already written keep their colours.
void set_colour(Console& console, std::optional<int> fg, std::optional<int> bg,
                std::source_location where) {
  bool valid = fg && in_range(*fg, 0, 31) && (!bg || in_range(*bg, 0, 15));
  if (!valid) raise_error(kIllegalFunctionCall, where);
  auto& s = console.screen;
  s.current_fg = static_cast<std::uint8_t>(*fg);
  if (bg) s.current_bg = static_cast<std::uint8_t>(*bg);
  int blink = s.current_fg >= kBlinking ? 0x80 : 0;
  // The background is folded to 0..7 and the foreground to 0..15: fg 30 and bg 9 give 1 * 16 + 14
  // = 30, plus 0x80 for blink when fg has reached kBlinking.
  s.attribute = static_cast<std::uint8_t>(blink + (s.current_bg % 8) * 16 + s.current_fg % 16);
}

void move_cursor(Console& console, int row, int column, std::optional<int> visibility,
                 std::source_location where) {
  auto& s = console.screen;
  bool bytes_ok = in_range(row, 0, 255) && in_range(column, 0, 255) &&
                  (!visibility || in_range(*visibility, 0, 255));
  if (!bytes_ok) raise_error(kIllegalFunctionCall, where);
  if (visibility) {
    if (*visibility != 0 && *visibility != 1) raise_error(kIllegalFunctionCall, where);
    // Stored before row and column are checked, so it stays even when the position is refused
    // below; the look on screen follows only at the end.
    s.cursor_visible = *visibility == 1;
  }
  // The last row can be reached only while the labels are off; other rows must lie in the window.
  bool row_ok = row >= 1 && (in_range(row, s.window_top, s.window_bottom) ||
                             (row == s.rows && !s.label_line_shown));
  if (!row_ok || !in_range(column, 1, s.columns)) raise_error(kIllegalFunctionCall, where);
  // Comes after the checks, so a refused call does not count as the first use of the screen.
  touch(console);
  s.cursor_row = static_cast<std::uint8_t>(row);
  s.cursor_column = static_cast<std::uint8_t>(column);
  s.cursor_look = s.cursor_visible ? platform::CursorLook::underline : platform::CursorLook::hidden;
}

void print_line(Console& console, std::string_view text) {
  console.output.route->print_line(console, text);
}

void write_text(Console& console, std::string_view text) {
  console.output.route->write_text(console, text);
}

void new_line(Console& console) { console.output.route->new_line(console); }

void print_line_on_screen(Console& console, std::string_view text) {
  auto& s = console.screen;
  auto length = static_cast<int>(text.size());
  touch(console);
  // columns - cursor_column + 1 is the room left in the row. At column 75 of 80 six bytes fit, so
  // seven start on a new line. From column 1 long text is not moved; it simply wraps.
  if (s.cursor_column != 1 && length > s.columns - s.cursor_column + 1) line_end(s);
  write_on_screen(console, text);
  line_end(s);
}

void write_on_screen(Console& console, std::string_view text) {
  touch(console);
  auto& s = console.screen;
  for (char ch : text) {
    auto byte = static_cast<std::uint8_t>(ch);
    // While the line editor runs, control bytes are drawn as glyphs instead of acted on.
    if (byte < 0x20 && !s.editing && interpret_control(console, byte)) continue;
    put_glyph(s, byte);
  }
}

void new_line_on_screen(Console& console) {
  touch(console);
  line_end(console.screen);
}

void ring_bell(Console& console) {
  // Shown first, so text written before the bell is on the screen when it sounds.
  present_screen(console);
  console.host.display.bell();
}

// Unlike move_cursor this checks nothing and raises nothing; store_cell skips positions off the
// screen.
void place_cursor(Console& console, int row, int column) {
  touch(console);
  console.screen.cursor_row = static_cast<std::uint8_t>(row);
  console.screen.cursor_column = static_cast<std::uint8_t>(column);
}

void show_key_cells(Console& console, int row, int column, int width) {
  auto& s = console.screen;
  // The old mark goes first, so a position out of range or a width of 0 leaves none.
  s.key_mark.reset();
  // Cut at the right edge: column 78 with width 5 on 80 columns marks 78 to 80.
  int last = std::min(column + width - 1, int{s.columns});
  if (!in_range(row, 1, s.rows) || !in_range(column, 1, last)) return;
  // The cursor position is kept with the mark, so present_screen can drop it from view once the
  // cursor has moved on.
  s.key_mark = TextScreen::KeyMark{{row, column, last}, s.cursor_row, s.cursor_column};
}

// Changes only the look. The visibility set by move_cursor stays stored, and as_set goes back to
// it.
void set_cursor_style(Console& console, CursorStyle style) {
  touch(console);
  auto& s = console.screen;
  // clang-format off
  switch (style) {
    case CursorStyle::hidden: s.cursor_look = platform::CursorLook::hidden; break;
    case CursorStyle::underline: s.cursor_look = platform::CursorLook::underline; break;
    case CursorStyle::half_block: s.cursor_look = platform::CursorLook::half_block; break;
    case CursorStyle::as_set:
      s.cursor_look = s.cursor_visible ? platform::CursorLook::underline
                                       : platform::CursorLook::hidden;
      break;
  }
  // clang-format on
}

// The last row's former cells are not kept: switching the labels off leaves it blank.
void toggle_label_line(Console& console) {
  touch(console);
  auto& s = console.screen;
  s.label_line_shown = !s.label_line_shown;
  if (s.label_line_shown)
    draw_label_line(s);
  else
    fill_row(s, s.rows, s.attribute);
}

void restore_console(Console& console) {
  auto& s = console.screen;
  if (s.label_line_shown) {
    s.label_line_shown = false;
    fill_row(s, s.rows, s.attribute);
  }
  s.cursor_look = s.start_cursor_shape;
  present_screen(console);
}

// Writes like a teletype: CR goes to column 1, LF goes down and keeps the column, and control
// bytes other than these and the bell are drawn. Apart from the bell it only changes the model, so
// the caller must present it.
void write_console_output(Console& console, std::string_view bytes) {
  touch(console);
  auto& s = console.screen;
  auto line_feed = [&s] {
    if (s.cursor_row == s.rows) s.cursor_row = s.window_bottom;
    if (s.cursor_row >= s.window_bottom)
      scroll_window(s);
    else
      ++s.cursor_row;
  };
  for (char ch : bytes) {
    auto byte = static_cast<std::uint8_t>(ch);
    if (byte == 0x07) {
      ring_bell(console);
    } else if (byte == 0x0D) {
      s.cursor_column = 1;
    } else if (byte == 0x0A) {
      line_feed();
    } else {
      // The same delayed wrap as in put_glyph: a full row moves on only when another glyph comes,
      // so CR LF behind a full row leaves no blank line.
      if (s.cursor_column > s.columns) {
        s.cursor_column = 1;
        line_feed();
      }
      // Only the glyph is replaced; the cell keeps the attribute it had.
      if (in_range(s.cursor_row, 1, s.rows)) s.cell(s.cursor_row, s.cursor_column).glyph = byte;
      ++s.cursor_column;
    }
  }
}

void present_screen(Console& console) {
  const auto& s = console.screen;
  if (!s.used) return;
  // In the pending-wrap state the cursor is shown on the last column, since columns + 1 is not a
  // real cell.
  platform::CursorView cursor{s.cursor_row, std::min<int>(s.cursor_column, s.columns),
                              s.cursor_look};
  const auto& mark = s.key_mark;
  // The mark counts only while the cursor is hidden and still where it was when the mark was set;
  // otherwise it is passed over, not removed.
  if (mark && s.cursor_look == platform::CursorLook::hidden && mark->cursor_row == s.cursor_row &&
      mark->cursor_column == s.cursor_column)
    cursor.key_cells = mark->cells;
  console.host.display.present(s.cells, cursor);
}

}  // namespace vorna::console
