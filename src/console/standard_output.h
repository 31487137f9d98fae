// Standard output as the program writes it. When it is the console, its
// bytes go through the screen model, so the screen stays one model; when it
// is redirected, they go out as bytes and the screen is left alone.
#pragma once

#include <string_view>

namespace vorna::console {

struct Console;

// Where the route of the redirected bytes stands: how many went out since
// their last line end.
struct RedirectedOutput {
  int column = 0;
};

bool stdout_is_console(const Console& console);

// Bytes unchanged but for CR and LF, which each become CR LF.
void write_redirected(Console& console, std::string_view text);
void new_line_redirected(Console& console);
// A line of `columns` that starts on a new line when it does not fit behind
// what the current line holds, then its line end.
void print_line_redirected(Console& console, std::string_view text, int columns);

// Plain bytes to standard output: through the model as a teletype and shown
// at once on the console, else untouched to the stream.
void write_standard_output(Console& console, std::string_view bytes);

}  // namespace vorna::console
