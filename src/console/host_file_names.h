// The host's own spelling of a file the program names by its DOS name, for
// words to a Linux user: "NODES/NODE1.RA", not "C:\BBS\NODES\NODE1.RA".
#pragma once

#include <string>
#include <string_view>

namespace vorna::console {

struct Console;

// The file `dos_name` leads to as the host spells it, relative to the
// working directory where it lies below it. The parts that exist are
// spelled as found; from the first missing one on, as given. A name the
// DOS rules refuse is given back unchanged.
std::string host_file_name(Console& console, std::string_view dos_name);

// A path the host gave, as a sysop would type it: "NODES/NODE1.RA" for
// "./NODES/NODE1.RA".
std::string shown_host_path(const std::string& host_path);

// The working directory as the host spells it, "/bbs".
std::string host_working_directory(const Console& console);

}  // namespace vorna::console
