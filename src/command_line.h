// The few arguments a Linux user tries first. The program itself reads no
// arguments; these are answered before it starts, or not at all.
#pragma once

#include <cstdio>
#include <optional>

namespace vorna {

// When the arguments hold exactly "--help"/"-h" or "--version"/"-V" (the
// first of them counts), writes the usage or the version line to `out` and
// returns the exit status: 0, or 1 when the text could not be written.
// Nothing when they hold neither; every other argument is ignored.
std::optional<int> answer_command_line(int argc, const char* const* argv, std::FILE* out);

}  // namespace vorna
