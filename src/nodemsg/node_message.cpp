#include "nodemsg/node_message.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "console/errors.h"
#include "console/text_channel.h"

namespace vorna::nodemsg {
namespace {

constexpr int kNodeChannel = 2;
constexpr int kPauseChannel = 3;

// The BBS's colour code: Ctrl-K, "[", background and foreground digit.
#define COLOUR(digits) "\x0B[" digits
#define RULE5 "\xC4\xC4\xC4\xC4\xC4"
#define RULE10 RULE5 RULE5

constexpr std::string_view kFormFeedLine = "\x0C";

// clang-format off
constexpr std::string_view kHeaderLine =
    "\x07" COLOUR("01") RULE5
    COLOUR("08") "[" COLOUR("0b") "Message" COLOUR("01") "-" COLOUR("0b") "From"
    COLOUR("01") "-" COLOUR("0b") "SysOp" COLOUR("08") "]"
    COLOUR("01") RULE10 RULE10 RULE10 RULE10 RULE10 "\xC4"
    COLOUR("03");

constexpr std::string_view kTrailerLine =
    COLOUR("01") RULE5
    COLOUR("08") "[" COLOUR("0b") "Press" COLOUR("01") "-" COLOUR("07") "<"
    COLOUR("0d") "Enter" COLOUR("07") ">" COLOUR("08") "]"
    COLOUR("01") RULE10 RULE10 RULE10 RULE10 RULE10 RULE5 "\xC4";
// clang-format on

#undef COLOUR
#undef RULE5
#undef RULE10

static_assert(kHeaderLine.size() == 117);
static_assert(kTrailerLine.size() == 112);

bool pause_wanted(const Settings& settings) {
  return settings.pause_flag == "y" || settings.pause_flag == "Y";
}

// The first byte of VORNA.DAT's first line; nothing for a space or an
// empty line.
std::string read_pause_code(console::Console& console) {
  console::open_input(console, kPauseChannel, kPauseFileName);
  std::string line = console::read_line_start(console, kPauseChannel, 1);
  console::close_channel(console, kPauseChannel);
  if (line.empty() || line[0] == ' ') return {};
  return line.substr(0, 1);
}

// A typed Ctrl-Z is the end-of-file mark: the BBS would stop showing the
// file there, and the next message would be appended over this one's
// trailer. Message lines are written without it.
std::string without_end_marks(std::string line) {
  std::erase(line, '\x1A');
  return line;
}

void write_message(console::Console& console, const MessageLines& lines,
                   const std::optional<std::string>& pause_code) {
  console::write_text_line(console, kNodeChannel, kFormFeedLine);
  console::write_text_line(console, kNodeChannel, kHeaderLine);
  for (const auto& line : lines.slots)
    if (!line.empty()) console::write_text_line(console, kNodeChannel, without_end_marks(line));
  console::write_text_line(console, kNodeChannel, kTrailerLine);
  if (pause_code) console::write_text_line(console, kNodeChannel, *pause_code);
}

// Names the file a failure of `step` concerns, then lets the failure go on.
template <typename Step>
auto concerning(std::string_view file, std::string* failed_file, Step step) {
  try {
    return step();
  } catch (const console::ProgramError&) {
    if (failed_file) *failed_file = file;
    throw;
  }
}

void append_message(console::Console& console, const std::string& name, const MessageLines& lines,
                    const std::optional<std::string>& pause_code) {
  console::open_append(console, kNodeChannel, name);
  try {
    try {
      write_message(console, lines, pause_code);
    } catch (const std::bad_alloc&) {
      console::raise_error(console::kOutOfStringSpace);
    }
    // The message reaches the file here, in one write.
    console::close_channel(console, kNodeChannel);
  } catch (...) {
    // Whatever failed, the node file must not keep a part of the message.
    console::abandon_channel(console, kNodeChannel);
    throw;
  }
}

}  // namespace

std::string node_file_name(const Settings& settings, int node) {
  return settings.node_dir + "\\NODE" + std::to_string(node) + ".RA";
}

void write_node_message(console::Console& console, const Settings& settings,
                        const MessageLines& lines, int node, std::string* failed_file) {
  // The pause code is read first, so a missing or empty VORNA.DAT leaves no
  // half message behind.
  std::optional<std::string> pause_code;
  if (pause_wanted(settings))
    pause_code = concerning(kPauseFileName, failed_file, [&] { return read_pause_code(console); });
  const std::string name = node_file_name(settings, node);
  concerning(name, failed_file, [&] { append_message(console, name, lines, pause_code); });
}

}  // namespace vorna::nodemsg
