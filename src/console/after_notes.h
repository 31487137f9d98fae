// Lines for a Linux user that the PC screen has no place for, such as why
// vorna.cfg could not be read: the console keeps them, and main writes them
// to stderr once the terminal is given back.
#pragma once

#include <cstddef>
#include <string>

namespace vorna::console {

struct Console;

void add_after_note(Console& console, std::string line);

// How many notes there are, and dropping those after the first `count`:
// for a caller that says the same in a line of its own.
std::size_t after_note_count(const Console& console);
void drop_after_notes_from(Console& console, std::size_t count);

}  // namespace vorna::console
