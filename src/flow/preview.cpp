#include "flow/preview.h"

#include <string>

#include "console/colours.h"
#include "console/text_screen.h"

namespace vorna::flow {
namespace {

constexpr char kRule = '\xC4';

// The title sits between the 0xB4 at column 31 and the 0xC3 at column 48.
constexpr int kTitleRow = 1;
constexpr int kFirstWordColumn = 32;
constexpr int kSecondWordColumn = 41;

std::string header_rule() {
  return std::string(30, kRule) + '\xB4' + std::string(16, kRule) + '\xC3' + std::string(28, kRule);
}

std::string closing_rule() { return std::string(76, kRule); }

}  // namespace

int show_preview(console::Console& console, const nodemsg::MessageLines& lines) {
  console::clear_screen(console);
  console::set_colour(console, console::kDarkGrey);
  console::print_line(console, header_rule());
  console::move_cursor(console, kTitleRow, kFirstWordColumn);
  console::set_colour(console, console::kLightBlue);
  console::print_line(console, "Proposed ");
  console::move_cursor(console, kTitleRow, kSecondWordColumn);
  console::print_line(console, "Message");

  console::set_colour(console, console::kCyan);
  int line_count = 0;
  for (const auto& line : lines.slots) {
    if (line.empty()) break;
    console::print_line(console, line);
    ++line_count;
  }
  console::set_colour(console, console::kDarkGrey);
  console::print_line(console, closing_rule());
  return line_count;
}

menu::MenuLayout layout_below_preview(int line_count) {
  int row = 1;        // the header rule
  row += line_count;  // one row per line, however long it really was
  row += 2;           // the closing rule and the blank row below it
  float top_row = static_cast<float>(row + 1);
  return {.style = 2,
          .foreground = console::kBlue,
          .background = console::kWhite,
          .top_row = top_row,
          .left_column = 28,
          .first_item_row = static_cast<std::int16_t>(row + 2)};
}

}  // namespace vorna::flow
