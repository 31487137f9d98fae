// Only the last byte of a key string counts, so an ordinary key and an
// extended key with the same code act alike (H is Up, PgDn is Q, ...), as
// the sysops' fingers know it.
#include "menu/light_bar.h"

#include <array>
#include <optional>
#include <string>

#include "console/key_reader.h"
#include "console/text_screen.h"
#include "menu/menu_box.h"

namespace vorna::menu {
namespace {

enum class Action { enter, up, down, last_entry, first_entry, abort, node_1, node_2, node_3 };

struct MenuKey {
  int code;
  Action action;
};

using console::kDownScan;
using console::kEndScan;
using console::kEnterByte;
using console::kEscByte;
using console::kHomeScan;
using console::kUpScan;

// Tested in this order; a code not listed does nothing. A scan code here is
// also the byte of a letter, and the other way round: Up is 'H', Down 'P',
// End 'O', Home 'G', and PgDn is 'Q'.
constexpr std::array<MenuKey, 11> kMenuKeys{{
    {kEnterByte, Action::enter},
    {kUpScan, Action::up},
    {kDownScan, Action::down},
    {kEndScan, Action::last_entry},
    {kHomeScan, Action::first_entry},
    {kEscByte, Action::abort},
    {'1', Action::node_1},
    {'2', Action::node_2},
    {'3', Action::node_3},
    {'Q', Action::abort},
    {'q', Action::abort},
}};

constexpr int kAbortEntry = kEntryCount - 1;
constexpr int kEntryWidth = static_cast<int>(kEntryTexts[0].size());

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

// Acts on one key code; returns the new row, or nothing once an entry is
// chosen: the node it names has the message then, the abort sends none.
std::optional<int> act(const Bar& bar, int row, int code, const NodeSender& send_to_node) {
  auto choose = [&](int entry) -> std::optional<int> {
    if (entry != kAbortEntry) send_to_node(entry + 1);
    return std::nullopt;
  };
  for (const auto& [listed, action] : kMenuKeys) {
    if (listed != code) continue;
    switch (action) {
      case Action::enter:
        return choose(row - bar.first_row);
      case Action::up:
        return row - 1;
      case Action::down:
        return row + 1;
      case Action::last_entry:
        return bar.first_row + kAbortEntry;
      case Action::first_entry:
        return bar.first_row;
      case Action::abort:
        return choose(kAbortEntry);
      case Action::node_1:
        return choose(0);
      case Action::node_2:
        return choose(1);
      case Action::node_3:
        return choose(2);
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
    if (!bar_shown) {
      draw_entry(console, bar, row, bar.background, bar.foreground);
      // The keys act on the highlighted entry: the terminal's cursor stands
      // there for those who follow it with a screen reader.
      console::show_key_cells(console, row, bar.column, kEntryWidth);
    }
    bar_shown = true;
    std::string key = console::poll_key(console);
    if (key.empty()) continue;
    auto code = static_cast<unsigned char>(key.back());
    draw_entry(console, bar, row, bar.foreground, bar.background);
    bar_shown = false;
    auto next = act(bar, row, code, send_to_node);
    if (!next) return;
    row = wrap(bar, *next);
  }
}

}  // namespace vorna::menu
