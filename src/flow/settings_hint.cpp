/*
 * Explains why reading the settings failed, using only what the reader recorded and the error
 * number. Causes are tried from the outside in: file not found, a directory, refused by the host,
 * then faults in the data. When none fits, a general sentence carries the error's own message.
 */
#include "flow/settings_hint.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "console/errors.h"
#include "console/host_file_names.h"
#include "console/text_channel.h"

namespace vorna::flow {
namespace {

using console::InputRefusal;

constexpr std::string_view kSettingsFile = "vorna.cfg";

constexpr std::array<std::pair<InputRefusal, std::string_view>, 4> kReasons{{
    {InputRefusal::permission, "permission denied"},
    {InputRefusal::locked, "another program holds a lock on it"},
    {InputRefusal::device_error, "an input/output error"},
    {InputRefusal::no_handle, "too many open files"},
}};

// A refusal without an entry gives nothing, which sends `settings_hint` to its general sentence.
std::optional<std::string> cannot_read(const std::string& name, InputRefusal refusal) {
  for (const auto& [known, reason] : kReasons)
    if (known == refusal) return name + " cannot be read: " + std::string(reason);
  return std::nullopt;
}

std::optional<std::string> hint_from_data(const console::InputLook& look, int error_number) {
  const std::string& name = look.found_name;
  // Tested before the error numbers: without a CR no line ends for the reader, so such a file can
  // raise either error below and would get the wrong advice. The doubled backslash leaves \r for
  // sed to turn into a CR.
  if (look.saw_lf && !look.saw_cr)
    return name + " has Unix line ends (LF); vorna reads DOS lines (CR LF). Convert it with: " +
           "sed -i 's/$/\\r/' " + name;
  if (error_number == console::kInputPastEnd)
    return name + " holds one line; a second one, the pause switch (Y or N), must follow";
  if (error_number == console::kOutOfStringSpace)
    return name + " has a line with no end (CR) in " + std::to_string(console::kLongestLine) +
           " bytes; vorna reads its settings from two short lines";
  return std::nullopt;
}

// The cause as far as what the reader met tells it; nothing when it does not.
std::optional<std::string> cause_met(console::Console& console, int error_number) {
  const console::InputLook& look = console::last_input_look(console);
  // An empty name counts as not found whatever the refusal says, since every later branch builds
  // its words on that name.
  if (look.found_name.empty() || look.refusal == InputRefusal::not_found)
    return std::string(kSettingsFile) + " was not found in " +
           console::host_working_directory(console);
  if (look.refusal == InputRefusal::directory)
    return look.found_name + " is a directory; vorna reads its settings from a file of that name";
  // From here a refusal settles the matter; the data is judged only when the file did open.
  if (look.refusal != InputRefusal::none) return cannot_read(look.found_name, look.refusal);
  return hint_from_data(look, error_number);
}

}  // namespace

std::string settings_hint(console::Console& console, int error_number) {
  if (auto cause = cause_met(console, error_number)) return std::move(*cause);
  std::string note = std::string(kSettingsFile) + " cannot be read";
  // Number 0 means no program error was raised, as when memory ran out in `load_settings`, so
  // there is no message to add.
  if (error_number != 0) note += ": " + std::string(console::error_message(error_number));
  return note;
}

}  // namespace vorna::flow
