// The settings file vorna.cfg and the screen shown when it cannot be read.
#pragma once

#include "nodemsg/message_records.h"

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// Reads vorna.cfg from the current directory on channel 1 into `settings`;
// false when any step of the reading failed. A file without data leaves
// both fields empty.
bool load_settings(console::Console& console, nodemsg::Settings& settings);

// The one-line error screen, then the end of the program.
[[noreturn]] void show_settings_error(console::Console& console);

}  // namespace vorna::flow
