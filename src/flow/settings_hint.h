// A word for a Linux sysop on why vorna.cfg was refused. The PC screen says
// the same line for every cause; this goes to stderr once the terminal is
// back, and never changes what the screen shows.
#pragma once

#include <string>

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// Works out, from what the settings reader met and read, why
// `error_number` (0 when none was raised) ended its reading of vorna.cfg:
// the cause and, where there is one, the command that mends it; the
// error's own message when no more can be told. The file is not opened
// again.
std::string settings_hint(console::Console& console, int error_number);

}  // namespace vorna::flow
