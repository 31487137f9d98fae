// Standard output as the program writes it. Its route is decided once, when
// the console is made: when standard output is the console, its bytes go
// through the screen model, so the screen stays one model; when it is
// redirected, they go out as bytes and the screen is left alone.
#pragma once

#include <string_view>

#include "platform/std_streams.h"

namespace vorna::console {

struct Console;

// What each way of writing does on one route.
struct OutputRoute {
  void (*write_text)(Console& console, std::string_view text);
  void (*new_line)(Console& console);
  // A line that starts on a new line when it does not fit behind what the
  // current line holds, then its line end.
  void (*print_line)(Console& console, std::string_view text);
  // Plain bytes: through the model as a teletype and shown at once on the
  // console, else untouched to the stream.
  void (*write_bytes)(Console& console, std::string_view bytes);
  // The line the editor just took: the screen shows it already; redirected,
  // it follows its prompt there, with its line end.
  void (*echo_typed_line)(Console& console, std::string_view line);
  bool on_screen;  // a reader of standard output sees the screen
};

struct StandardOutput {
  explicit StandardOutput(const platform::StandardStreams& streams);
  const OutputRoute* route;
  int column = 0;  // redirected: how many bytes went out since their last line end
};

// Plain bytes to standard output, by its route.
void write_standard_output(Console& console, std::string_view bytes);

}  // namespace vorna::console
