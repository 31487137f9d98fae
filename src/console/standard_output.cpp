/*
 * Sends standard output down one of two tables of functions, picked once in the constructor by
 * whether stdout is the console. Callers go through the table's pointers: one table draws into the
 * screen model, the other writes to the host stream and counts a column of its own. The redirected
 * text functions keep that count up to date, because the line-fitting rule depends on it; the
 * plain byte function leaves it alone.
 */
#include "console/standard_output.h"

#include <string>

#include "console/console.h"
#include "console/text_screen.h"

namespace vorna::console {
namespace {

// Bytes unchanged but for CR and LF, which each become CR LF.
void write_redirected(Console& console, std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\r' || ch == '\n') {
      out += "\r\n";
      console.output.column = 0;
    } else {
      out += ch;
      ++console.output.column;
    }
  }
  console.host.streams.write_stdout(out);
}

void new_line_redirected(Console& console) { write_redirected(console, "\r"); }

void print_line_redirected(Console& console, std::string_view text) {
  const int columns = console.screen.columns;
  // Counted from 1 as on the screen. With 80 columns and 70 bytes out, column is 71: 10 bytes
  // still fit, 11 start a new line. At column 1 no break is made, however long the text is.
  const int column = console.output.column + 1;
  if (column != 1 && static_cast<int>(text.size()) > columns - column + 1)
    new_line_redirected(console);
  write_redirected(console, text);
  new_line_redirected(console);
}

void write_bytes_on_screen(Console& console, std::string_view bytes) {
  write_console_output(console, bytes);
  present_screen(console);
}

void write_bytes_redirected(Console& console, std::string_view bytes) {
  console.host.streams.write_stdout(bytes);
}

void echo_nothing(Console&, std::string_view) {}

void echo_line_redirected(Console& console, std::string_view line) {
  write_redirected(console, line);
  new_line_redirected(console);
}

constexpr OutputRoute kToScreen{write_on_screen,       new_line_on_screen, print_line_on_screen,
                                write_bytes_on_screen, echo_nothing,       true};
constexpr OutputRoute kRedirected{write_redirected,      new_line_redirected,
                                  print_line_redirected, write_bytes_redirected,
                                  echo_line_redirected,  false};

}  // namespace

StandardOutput::StandardOutput(const platform::StandardStreams& streams)
    : route(streams.stdout_is_console() ? &kToScreen : &kRedirected) {}

void write_standard_output(Console& console, std::string_view bytes) {
  console.output.route->write_bytes(console, bytes);
}

}  // namespace vorna::console
