/*
 * Clears the screen and prints from the top down, each line landing where the one before left the
 * cursor and in the colour last set, so the order of calls is the layout.
 */
#include "flow/start_screen.h"

#include <string>

#include "console/colours.h"
#include "console/text_screen.h"

namespace vorna::flow {
namespace {

constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';

std::string banner_top() { return "\xDA" + std::string(77, kHorizontal) + "\xBF"; }
std::string banner_bottom() { return "\xC0" + std::string(77, kHorizontal) + "\xD9"; }
// 15 spaces, 49 characters and 13 spaces make 77, the length of the rules above and below, so the
// sides meet the corners.
std::string banner_title() {
  return kVertical + std::string(15, ' ') + "VORNA v1.0 for RemoteAccess v2.xx by Quarnelbrook" +
         std::string(13, ' ') + kVertical;
}

constexpr std::string_view kInstruction =
    "Enter your Message below, do NOT exceed maximum line length, blank line to quit";

}  // namespace

void show_start_screen(console::Console& console) {
  console::clear_screen(console);
  console::set_colour(console, console::kBlue, console::kWhite);
  console::print_line(console, banner_top());
  console::print_line(console, banner_title());
  console::print_line(console, banner_bottom());
  console::set_colour(console, console::kMagenta, console::kBlack);
  console::print_line(console, kInstruction);
  // The empty line leaves row 5 blank and puts the cursor on row 6.
  console::print_line(console, "");
}

}  // namespace vorna::flow
