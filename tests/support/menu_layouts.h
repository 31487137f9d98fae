// The menu layout the program hands the light bar below a preview of
// `line_count` message lines, for tests of the menu alone.
#pragma once

#include <cstdint>

#include "menu/menu_layout.h"

namespace vorna::testing {

inline menu::MenuLayout caller_layout(int line_count) {
  return {.style = 2,
          .foreground = 1,
          .background = 15,
          .top_row = static_cast<float>(line_count + 4),
          .left_column = 28,
          .first_item_row = static_cast<std::int16_t>(line_count + 5)};
}

}  // namespace vorna::testing
