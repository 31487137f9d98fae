#pragma once

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// Clears the screen and draws the banner and the instruction line; leaves
// the cursor at row 6, column 1 in magenta on black.
void show_start_screen(console::Console& console);

}  // namespace vorna::flow
