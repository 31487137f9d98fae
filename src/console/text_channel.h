// Numbered text file channels: lines read from a file through a 512-byte
// buffer, or lines appended to one. An appended file gets its new lines in
// one write at the close, so it holds them all or none (the transaction is
// in append_transaction.h). The console owns every open channel until the
// end of the program; nothing closes one from a destructor.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "console/input_look.h"

namespace vorna::console {

struct Console;

// A line read that has not ended within this many bytes is refused (Out of
// string space), so no file or device can make a read go on for ever.
inline constexpr std::size_t kLongestLine = std::size_t{64} * 1024;

// Why the last open_append refused the file its name leads to, e.g. "a
// symbolic link; vorna appends only to a plain file with one name, never
// through a link"; empty when it refused none. Words for the failure's
// line on stderr.
const std::string& append_refusal(const Console& console);

void open_input(Console& console, int number, std::string_view name,
                std::source_location where = std::source_location::current());
void open_append(Console& console, int number, std::string_view name,
                 std::source_location where = std::source_location::current());
bool at_end(Console& console, int number,
            std::source_location where = std::source_location::current());
std::string read_text_line(Console& console, int number,
                           std::source_location where = std::source_location::current());
// The first `keep` bytes of the next line; the rest of it is read past and
// dropped.
std::string read_line_start(Console& console, int number, std::size_t keep,
                            std::source_location where = std::source_location::current());
void write_text_line(Console& console, int number, std::string_view text,
                     std::source_location where = std::source_location::current());
// Writes out what the channel holds, then closes it; a number not open is
// ignored. An append channel whose write fails puts its file back first; a
// close the host refuses is an error too, except after a committed append.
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

// What the last open_input met; the data seen only while its channel was read.
const InputLook& last_input_look(const Console& console);

}  // namespace vorna::console
