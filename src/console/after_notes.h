// Lines for a Linux user that the PC screen has no place for, such as why
// vorna.cfg could not be read: the console keeps them, and main writes them
// to stderr once the terminal is given back.
#pragma once

#include <string>

namespace vorna::console {

struct Console;

void add_after_note(Console& console, std::string line);

}  // namespace vorna::console
