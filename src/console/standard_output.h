// Standard output as the program writes it. Its route is decided once, when
// the console is made: when standard output is the console, its bytes go
// through the screen model, so the screen stays one model; when it is
// redirected, they go out as bytes and the screen is left alone.
#pragma once

#include <string_view>

namespace vorna::console {

struct Console;

// Plain bytes to standard output, by its route.
void write_standard_output(Console& console, std::string_view bytes);

}  // namespace vorna::console
