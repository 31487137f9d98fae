// The line editor. The line is shown from the anchor (where the cursor stood
// when editing began) byte after byte, wrapping at the row end; whenever the
// editor waits, the screen cursor stands on the cell of the edit position.
// The cursor is only ever moved relative to where it stands, so a window
// scroll while the line grows keeps everything in step.
#include "console/line_editor.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/errors.h"
#include "console/key_reader.h"
#include "console/program_end.h"
#include "console/standard_output_state.h"
#include "console/text_screen.h"

namespace vorna::console {
namespace {

// The line's byte at a position the editor counts in ints.
std::uint8_t byte_at(const LineEditor& e, int position) {
  return e.line_bytes[static_cast<std::size_t>(position)];
}

constexpr int kTabStop = 8;

bool is_word_byte(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

void echo(Console& console, const LineEditor& e, int from, int to) {
  if (from >= to) return;
  const auto* bytes = reinterpret_cast<const char*>(e.line_bytes.data());
  write_on_screen(console, std::string_view(bytes + from, static_cast<std::size_t>(to - from)));
}

// One cell back per step: a column left, or from column 1 to the last column
// of the row above, whatever the text window.
void step_back(Console& console, int cells) {
  auto& s = console.screen;
  for (; cells > 0; --cells) {
    if (s.cursor_column > 1)
      place_cursor(console, s.cursor_row, s.cursor_column - 1);
    else
      place_cursor(console, s.cursor_row - 1, s.columns);
  }
}

// The cursor just past the last column stands at column 1 of the next row
// instead: the byte there is echoed (scrolling the window when needed) and
// the cursor steps back onto it.
void fix_right_edge(Console& console, const LineEditor& e) {
  auto& s = console.screen;
  if (s.cursor_column != s.columns + 1) return;
  auto byte = e.edit_position < e.line_length ? byte_at(e, e.edit_position) : std::uint8_t{' '};
  write_on_screen(console, std::string(1, static_cast<char>(byte)));
  step_back(console, 1);
}

// Brings the screen in line after a change: the cursor stands at
// `old_position`; bytes from `from` on are echoed again, cells a shorter
// line freed are blanked, and the cursor returns to the edit position.
void redraw(Console& console, const LineEditor& e, int from, int old_position, int old_length) {
  step_back(console, old_position - from);
  echo(console, e, from, e.line_length);
  int end = e.line_length;
  if (old_length > end) {
    write_on_screen(console, std::string(static_cast<std::size_t>(old_length - end), ' '));
    end = old_length;
  }
  step_back(console, end - e.edit_position);
  fix_right_edge(console, e);
}

// Places typed bytes or a tab's spaces at the edit position; a batch that
// would make the line too long is dropped whole, with one bell.
void place(Console& console, LineEditor& e, std::string_view bytes) {
  int count = static_cast<int>(bytes.size());
  int new_length =
      e.insert_mode ? e.line_length + count : std::max(e.line_length, e.edit_position + count);
  if (new_length > LineEditor::kMaxLength) {
    ring_bell(console);
    return;
  }
  auto* at = e.line_bytes.data() + e.edit_position;
  if (e.insert_mode)
    std::memmove(at + count, at, static_cast<std::size_t>(e.line_length - e.edit_position));
  std::memcpy(at, bytes.data(), bytes.size());
  int old_position = e.edit_position;
  e.line_length = new_length;
  e.edit_position += count;
  redraw(console, e, old_position, old_position, e.line_length);
}

void place_batch(Console& console, LineEditor& e) {
  std::string batch = std::move(e.typed_batch);
  e.typed_batch.clear();
  place(console, e, batch);
}

void remove_byte_at(LineEditor& e, int index) {
  auto* at = e.line_bytes.data() + index;
  std::memmove(at, at + 1, static_cast<std::size_t>(e.line_length - index - 1));
  --e.line_length;
}

void delete_here(Console& console, LineEditor& e) {
  if (e.edit_position >= e.line_length) return;
  int old_length = e.line_length;
  remove_byte_at(e, e.edit_position);
  redraw(console, e, e.edit_position, e.edit_position, old_length);
}

void delete_left(Console& console, LineEditor& e) {
  if (e.edit_position == 0) return delete_here(console, e);
  int old_length = e.line_length;
  --e.edit_position;
  remove_byte_at(e, e.edit_position);
  redraw(console, e, e.edit_position, e.edit_position + 1, old_length);
}

void cursor_left(Console& console, LineEditor& e) {
  if (e.edit_position == 0) return;
  step_back(console, 1);
  --e.edit_position;
}

void cursor_right(Console& console, LineEditor& e) {
  if (e.edit_position == e.line_length) {
    e.typed_batch += ' ';  // the line grows by a space when the batch is placed
    return;
  }
  echo(console, e, e.edit_position, e.edit_position + 1);
  ++e.edit_position;
  fix_right_edge(console, e);
}

void move_to(Console& console, LineEditor& e, int position) {
  int old_position = e.edit_position;
  e.edit_position = position;
  redraw(console, e, old_position, old_position, e.line_length);
}

void word_left(Console& console, LineEditor& e) {
  int target = e.edit_position;
  while (target > 0 && !is_word_byte(byte_at(e, target - 1))) --target;
  while (target > 0 && is_word_byte(byte_at(e, target - 1))) --target;
  while (e.edit_position > target) cursor_left(console, e);
}

void word_right(Console& console, LineEditor& e) {
  int target = e.edit_position;
  while (target < e.line_length && is_word_byte(byte_at(e, target))) ++target;
  while (target < e.line_length && !is_word_byte(byte_at(e, target))) ++target;
  while (e.edit_position < target) cursor_right(console, e);
}

void erase_to_end(Console& console, LineEditor& e) {
  int old_length = e.line_length;
  e.line_length = e.edit_position;
  redraw(console, e, e.edit_position, e.edit_position, old_length);
}

void erase_line(Console& console, LineEditor& e) {
  int old_position = e.edit_position;
  int old_length = e.line_length;
  e.edit_position = e.line_length = 0;
  redraw(console, e, 0, old_position, old_length);
}

void tab(Console& console, LineEditor& e) {
  place(console, e,
        std::string(static_cast<std::size_t>(kTabStop - e.edit_position % kTabStop), ' '));
}

// Leaving the editor other than by Enter: the tail is echoed so the cursor
// ends after the text.
void leave_at_end(Console& console, LineEditor& e) {
  console.screen.editing = false;
  move_to(console, e, e.line_length);
}

[[noreturn]] void break_ending(Console& console, LineEditor& e) {
  leave_at_end(console, e);
  discard_waiting_keys(console);
  write_console_output(console, "*Break*");
  end_after_report(console);
}

void perform(Console& console, LineEditor& e, KeyAction action) {
  switch (action) {
    case KeyAction::delete_left:
      delete_left(console, e);
      break;
    case KeyAction::delete_here:
      delete_here(console, e);
      break;
    case KeyAction::tab:
      tab(console, e);
      break;
    case KeyAction::erase_line:
      erase_line(console, e);
      break;
    case KeyAction::erase_to_end:
      erase_to_end(console, e);
      break;
    case KeyAction::word_left:
      word_left(console, e);
      break;
    case KeyAction::word_right:
      word_right(console, e);
      break;
    case KeyAction::start_of_line:
      move_to(console, e, 0);
      break;
    case KeyAction::end_of_line:
      move_to(console, e, e.line_length);
      break;
    case KeyAction::cursor_left:
      cursor_left(console, e);
      break;
    case KeyAction::cursor_right:
      cursor_right(console, e);
      break;
    case KeyAction::insert_toggle:
      e.insert_mode = !e.insert_mode;
      break;
    case KeyAction::label_line_toggle:
      toggle_label_line(console);
      break;
    case KeyAction::bell:
      ring_bell(console);
      break;
    case KeyAction::break_line:
      break_ending(console, e);
    case KeyAction::type:
    case KeyAction::end_line:
    case KeyAction::nothing:
      break;
  }
}

// Shows the cursor in the look of the mode and waits for the next key.
std::optional<Key> next_key(Console& console, const LineEditor& e) {
  set_cursor_style(console, e.insert_mode ? CursorStyle::half_block : CursorStyle::underline);
  if (!key_ahead(console)) present_screen(console);
  auto key = wait_for_key(console);
  set_cursor_style(console, CursorStyle::hidden);
  return key;
}

// Enter: the line end on the screen; with standard output redirected the
// prompt already went there, and so does the typed line.
std::string finish_line(Console& console, const LineEditor& e) {
  console.screen.editing = false;
  set_cursor_style(console, CursorStyle::as_set);
  std::string line(reinterpret_cast<const char*>(e.line_bytes.data()),
                   static_cast<std::size_t>(e.line_length));
  console.output.route->echo_typed_line(console, line);
  new_line_on_screen(console);
  return line;
}

}  // namespace

std::string read_line(Console& console, std::string_view prompt, std::source_location where) {
  write_text(console, prompt);
  LineEditor e;
  console.screen.editing = true;
  fix_right_edge(console, e);
  for (;;) {
    if (!e.typed_batch.empty() && !key_waiting(console)) place_batch(console, e);
    auto key = next_key(console, e);
    if (!key) {
      if (!e.typed_batch.empty()) place_batch(console, e);
      leave_at_end(console, e);
      raise_error(kInputPastEnd, where);
    }
    auto effect = key_effect(*key);
    if (effect.action == KeyAction::type) {
      if (e.typed_batch.size() == LineEditor::kBatchSize) place_batch(console, e);
      e.typed_batch += static_cast<char>(key->code);
      continue;
    }
    if (!e.typed_batch.empty()) place_batch(console, e);
    if (effect.insert_off) e.insert_mode = false;
    if (effect.action == KeyAction::end_line) return finish_line(console, e);
    perform(console, e, effect.action);
  }
}

}  // namespace vorna::console
