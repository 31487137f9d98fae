#include "flow/settings.h"

#include <new>
#include <string>
#include <string_view>

#include "console/after_notes.h"
#include "console/colours.h"
#include "console/errors.h"
#include "console/program_end.h"
#include "console/text_channel.h"
#include "console/text_screen.h"
#include "flow/settings_hint.h"

namespace vorna::flow {
namespace {

constexpr int kSettingsChannel = 1;
constexpr std::size_t kNodeDirLength = 70;
constexpr int kErrorForeground = console::kBlinking + console::kLightRed;
constexpr std::string_view kSettingsError =
    "'VORNA.CFG' NOT FOUND OR INCORRECTLY CONFIGURED!  Don't you read Doc Files?";

// The first 70 bytes of the line without the spaces at their end.
std::string node_dir_from(const std::string& line) {
  std::string dir = line.substr(0, kNodeDirLength);
  auto last = dir.find_last_not_of(' ');
  dir.erase(last == std::string::npos ? 0 : last + 1);
  return dir;
}

// The first byte of the line, unless it is a space.
std::string pause_flag_from(const std::string& line) {
  if (line.empty() || line[0] == ' ') return {};
  return line.substr(0, 1);
}

// Exactly the guarded steps: open, end test, the two lines, close.
void read_settings_file(console::Console& console, nodemsg::Settings& settings) {
  console::open_input(console, kSettingsChannel, "vorna.cfg");
  if (console::at_end(console, kSettingsChannel)) return;
  // Only the bytes that count are kept, however long the lines.
  settings.node_dir =
      node_dir_from(console::read_line_start(console, kSettingsChannel, kNodeDirLength));
  settings.pause_flag = pause_flag_from(console::read_line_start(console, kSettingsChannel, 1));
  console::close_channel(console, kSettingsChannel);
}

// The screen's one line stays as it is; the Linux user gets the cause after.
void note_why_unread(console::Console& console, int error_number) {
  try {
    console::add_after_note(console, settings_hint(console, error_number));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

bool load_settings(console::Console& console, nodemsg::Settings& settings) {
  bool read = true;
  int error_number = 0;
  try {
    read_settings_file(console, settings);
  } catch (const console::ProgramError& error) {
    read = false;
    error_number = error.number;
  } catch (const std::bad_alloc&) {
    read = false;
  }
  if (!read) note_why_unread(console, error_number);
  return read;
}

void show_settings_error(console::Console& console) {
  console::clear_screen(console);
  console::set_colour(console, kErrorForeground);
  console::print_line(console, kSettingsError);
  console::end_program(console);
}

}  // namespace vorna::flow
