#include "flow/message_entry.h"

#include <string>

#include "console/colours.h"
#include "console/line_editor.h"
#include "console/text_screen.h"

namespace vorna::flow {
namespace {

// "1-> " to "9-> ", then "10-> ".
std::string prompt_for(int slot) { return std::to_string(slot) + "-> "; }

}  // namespace

void enter_message(console::Console& console, nodemsg::MessageLines& lines) {
  console::set_colour(console, console::kCyan);
  for (int slot = 1; slot <= nodemsg::kMessageSlots; ++slot) {
    auto& line = lines.slots[static_cast<std::size_t>(slot - 1)];
    line = console::read_line(console, prompt_for(slot));
    // The empty line ends the entry and is not part of the message.
    if (line.empty()) return;
  }
}

}  // namespace vorna::flow
