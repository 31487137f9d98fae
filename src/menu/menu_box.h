// The framed box of the destination menu: six rows of 25 bytes (a frame row,
// four entries between side characters, a frame row) in one of four styles.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "menu/menu_layout.h"

namespace vorna::console {
struct Console;
}

namespace vorna::menu {

inline constexpr int kEntryCount = 4;
inline constexpr int kBoxRowCount = 6;

// The four entries, 23 bytes each: three nodes and the abort entry.
inline constexpr std::array<std::string_view, kEntryCount> kEntryTexts{
    "    Send to Node 1     ",
    "    Send to Node 2     ",
    "    Send to Node 3     ",
    "    [Esc] to Abort     ",
};

struct BoxStyle {
  char side;
  std::string top;     // 25 bytes
  std::string bottom;  // 25 bytes
};

// Styles 1 to 4, in that order.
const std::array<BoxStyle, 4>& box_styles();

// The rows as drawn.
struct BoxRows {
  std::string side;
  std::array<std::string, kBoxRowCount> rows;
};

// The rows for the layout's style: framed for exactly 1, 2, 3 or 4, else the
// bare entry texts between empty frame rows.
BoxRows box_rows(const MenuLayout& layout);

// Draws the layout's rows from top_row at left_column, each in foreground on
// background.
void draw_menu_box(console::Console& console, const MenuLayout& layout);

}  // namespace vorna::menu
