// Only the last byte of a key string counts, so an ordinary key and an
// extended key with the same code act alike (H is Up, PgDn is Q, ...), as
// the sysops' fingers know it.
#include "menu/light_bar.h"

#include <array>
#include <string>

#include "console/console.h"
#include "console/key_reader.h"
#include "console/program_end.h"
#include "menu/menu_box.h"

namespace vorna::menu {
namespace {

enum class Action { enter, up, down, last_entry, first_entry, abort, node_1, node_2, node_3 };

struct KeyAction {
  int code;
  Action action;
};

// Tested in this order; a code not listed does nothing.
constexpr std::array<KeyAction, 11> kKeyActions{{
    {13, Action::enter},
    {72, Action::up},
    {80, Action::down},
    {79, Action::last_entry},
    {71, Action::first_entry},
    {27, Action::abort},
    {49, Action::node_1},
    {50, Action::node_2},
    {51, Action::node_3},
    {81, Action::abort},
    {113, Action::abort},
}};

constexpr int kAbortEntry = kEntryCount - 1;

// Where the bar is drawn and in which two colours.
struct Bar {
  int first_row;
  int column;
  int foreground;
  int background;
};

void draw_entry(console::Console& console, const Bar& bar, int row, int fg, int bg) {
  console::move_cursor(console, row, bar.column, 0);
  console::set_colour(console, fg, bg);
  console::print_line(console, kEntryTexts[static_cast<std::size_t>(row - bar.first_row)]);
}

[[noreturn]] void choose(console::Console& console, int entry, const NodeSender& send_to_node) {
  if (entry != kAbortEntry) send_to_node(entry + 1);
  // Sending ends the program; should it ever come back, end here all the same.
  console::end_program(console);
}

// Acts on one key code; returns the new row, or does not return at all.
int act(console::Console& console, const Bar& bar, int row, int code,
        const NodeSender& send_to_node) {
  for (const auto& [listed, action] : kKeyActions) {
    if (listed != code) continue;
    switch (action) {
      case Action::enter:
        choose(console, row - bar.first_row, send_to_node);
      case Action::up:
        return row - 1;
      case Action::down:
        return row + 1;
      case Action::last_entry:
        return bar.first_row + kAbortEntry;
      case Action::first_entry:
        return bar.first_row;
      case Action::abort:
        choose(console, kAbortEntry, send_to_node);
      case Action::node_1:
        choose(console, 0, send_to_node);
      case Action::node_2:
        choose(console, 1, send_to_node);
      case Action::node_3:
        choose(console, 2, send_to_node);
    }
  }
  return row;
}

int wrap(const Bar& bar, int row) {
  if (row < bar.first_row) return bar.first_row + kAbortEntry;
  if (row > bar.first_row + kAbortEntry) return bar.first_row;
  return row;
}

}  // namespace

void run_destination_menu(console::Console& console, const MenuLayout& layout,
                          const NodeSender& send_to_node) {
  draw_menu_box(console, layout);
  select_destination(console, layout, send_to_node);
}

void select_destination(console::Console& console, const MenuLayout& layout,
                        const NodeSender& send_to_node) {
  const Bar bar{layout.first_item_row, round_sum(layout.left_column, 1),
                round_half_even(layout.foreground), round_half_even(layout.background)};
  int row = bar.first_row;
  bool bar_shown = false;
  for (;;) {
    // Drawing the bar again while no key comes would leave the screen as it
    // is, but with standard output redirected every drawing is one more line
    // in that file, without end; so it is drawn once per key.
    if (!bar_shown) draw_entry(console, bar, row, bar.background, bar.foreground);
    bar_shown = true;
    std::string key = console::poll_key(console);
    if (key.empty()) continue;
    auto code = static_cast<unsigned char>(key.back());
    draw_entry(console, bar, row, bar.foreground, bar.background);
    bar_shown = false;
    row = wrap(bar, act(console, bar, row, code, send_to_node));
  }
}

}  // namespace vorna::menu
