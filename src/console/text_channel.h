// Numbered text file channels: lines read from a file through a 512-byte
// buffer, or lines appended to one. An appended file is locked from the
// open to the close and gets its new lines in one write at the close, so
// it holds them all or none. The console owns every open channel until the
// end of the program; nothing closes one from a destructor.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vorna::console {

struct Console;

void open_input(Console& console, int number, std::string_view name,
                std::source_location where = std::source_location::current());
void open_append(Console& console, int number, std::string_view name,
                 std::source_location where = std::source_location::current());
bool at_end(Console& console, int number,
            std::source_location where = std::source_location::current());
std::string read_text_line(Console& console, int number,
                           std::source_location where = std::source_location::current());
void write_text_line(Console& console, int number, std::string_view text,
                     std::source_location where = std::source_location::current());
// Writes out what the channel holds, then closes it; a number not open is
// ignored. An append channel whose write fails puts its file back first.
void close_channel(Console& console, int number,
                   std::source_location where = std::source_location::current());

// Closes every open channel as close_channel does, each one even when an
// earlier one fails; then raises the first failure.
void close_all_channels(Console& console,
                        std::source_location where = std::source_location::current());

// Lets go of a channel without writing what it holds; an append channel's
// file is put back as it was found (gone again when the open made it).
// Never raises; a file that could not be put back is named in the
// console's notes.
void abandon_channel(Console& console, int number);

// Lets go of every open channel as abandon_channel does.
void abandon_all_channels(Console& console);

}  // namespace vorna::console
