// The record of what opening and reading an input file met, kept so the
// user can be told why a file was refused. The channel table holds it
// (console/text_channel_state.h); console/text_channel.h hands it out.
#pragma once

#include <cstdint>
#include <string>

namespace vorna::console {

// Why an input file could not be opened or read, as a word for the user
// can say it.
enum class InputRefusal : std::uint8_t {
  none,
  not_found,
  permission,
  locked,
  device_error,
  no_handle,
  directory,
  other
};

// What the last open_input met, and what the reads on its channel have
// seen so far: enough to tell the user why a file was refused without
// opening or reading it again.
struct InputLook {
  int number = 0;
  std::string found_name;  // the name the host found, as it spells it; empty when none
  InputRefusal refusal = InputRefusal::none;
  bool saw_cr = false;
  bool saw_lf = false;
};

}  // namespace vorna::console
