// Message entry: up to ten lines, each behind its numbered prompt, ended
// early by an empty line.
#pragma once

#include "nodemsg/message_records.h"

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// Fills slots 1 to line_count with no gap, in cyan; the rest stay empty.
void enter_message(console::Console& console, nodemsg::MessageLines& lines);

}  // namespace vorna::flow
