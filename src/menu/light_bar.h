// The destination menu: the box, then a light bar over its four entries
// until a node is chosen or the sysop aborts; the program ends after it.
#pragma once

#include <functional>

#include "menu/menu_layout.h"

namespace vorna::console {
struct Console;
}

namespace vorna::menu {

// Hands the message to node 1, 2 or 3.
using NodeSender = std::function<void(int node)>;

// Draws the box and runs the light bar.
void run_destination_menu(console::Console& console, const MenuLayout& layout,
                          const NodeSender& send_to_node);

// The light bar alone: moves over the entries on first_item_row to
// first_item_row + 3 until a node is chosen (and sent to) or the sysop
// aborts.
void select_destination(console::Console& console, const MenuLayout& layout,
                        const NodeSender& send_to_node);

}  // namespace vorna::menu
