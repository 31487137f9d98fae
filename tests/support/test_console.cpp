/*
 * Assembles a console from test devices, starts its text screen, runs test bodies through the
 * ending protocol and reads rows back from the screen model.
 */
#include "support/test_console.h"

#include "console/program_end.h"
#include "console/text_screen.h"

namespace vorna::testing {

// own_files is not built yet here; only its reference is passed on. It must stay declared before
// console so that it exists when the console is made.
TestConsole::TestConsole(TestConsoleOptions options) : TestConsole(own_files, options) {}

TestConsole::TestConsole(platform::FileHost& files, TestConsoleOptions options)
    : display(options.display_start),
      streams(options.stdin_console, options.stdout_console),
      console({display, keys, files, streams}) {
  console::start_text_screen(console);
}

void TestConsole::run_to_end(const std::function<void(console::Console&)>& body) {
  console::run_to_end(console, body);
}

bool TestConsole::runs_to_end(const std::function<void(console::Console&)>& body) {
  // Set only after body returns, so an ending that leaves body early keeps it false.
  bool came_back = false;
  console::run_to_end(console, [&](console::Console& c) {
    body(c);
    came_back = true;
  });
  return !came_back;
}

// These are the raw glyph bytes, not UTF-8 as row_as_utf8 gives.
std::string TestConsole::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= console.screen.columns; ++column)
    text += static_cast<char>(console.screen.cell(row, column).glyph);
  return text;
}

std::string TestConsole::row_attributes(int row) const {
  std::string text;
  for (int column = 1; column <= console.screen.columns; ++column)
    text += static_cast<char>(console.screen.cell(row, column).attribute);
  return text;
}

}  // namespace vorna::testing
