// Standard output's records: the two routes and the one the console took
// when it was made. The console context holds them (console/console.h);
// the operation is in console/standard_output.h.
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

}  // namespace vorna::console
