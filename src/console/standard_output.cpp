#include "console/standard_output.h"

#include <string>

#include "console/console.h"
#include "console/text_screen.h"

namespace vorna::console {

bool stdout_is_console(const Console& console) { return console.host.streams.stdout_is_console(); }

void write_redirected(Console& console, std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\r' || ch == '\n') {
      out += "\r\n";
      console.redirected.column = 0;
    } else {
      out += ch;
      ++console.redirected.column;
    }
  }
  console.host.streams.write_stdout(out);
}

void new_line_redirected(Console& console) { write_redirected(console, "\r"); }

void print_line_redirected(Console& console, std::string_view text, int columns) {
  const int column = console.redirected.column + 1;
  if (column != 1 && static_cast<int>(text.size()) > columns - column + 1)
    new_line_redirected(console);
  write_redirected(console, text);
  new_line_redirected(console);
}

void write_standard_output(Console& console, std::string_view bytes) {
  if (stdout_is_console(console)) {
    write_console_output(console, bytes);
    present_screen(console);
  } else {
    console.host.streams.write_stdout(bytes);
  }
}

}  // namespace vorna::console
