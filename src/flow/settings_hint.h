// A word for a Linux sysop on why vorna.cfg was refused. The PC screen says
// the same line for every cause; this goes to stderr once the terminal is
// back, and never changes what the screen shows.
#pragma once

#include <string>

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// Looks at vorna.cfg again after `error_number` (0 when none was raised)
// ended its reading: the cause and, where there is one, the command that
// mends it; the error's own message when no more can be told.
std::string settings_hint(console::Console& console, int error_number);

}  // namespace vorna::flow
