// The preview: the typed lines between two rules, the first one titled, and
// the place of the menu box below them.
#pragma once

#include "menu/menu_layout.h"
#include "nodemsg/message_records.h"

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// Clears the screen and draws the preview; returns the number of lines shown.
int show_preview(console::Console& console, const nodemsg::MessageLines& lines);

// The menu box one blank row below the closing rule, as if every line took
// one row: it follows from the number of lines alone.
menu::MenuLayout layout_below_preview(int line_count);

}  // namespace vorna::flow
