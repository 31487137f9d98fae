// A terminal's modes: setting them, and the raw mode the session sets.
#pragma once

#include <termios.h>

namespace vorna::platform {

// Sets `modes` on the terminal at once, again when a signal cuts the call
// short. Async-signal-safe, for the signal handlers too; a descriptor that
// died only makes it fail quietly.
void set_modes(int fd, const termios& modes);

// The raw mode the session sets: keys as bytes (no line editing, echo or
// signal keys, no flow control, CR kept as CR), reads of at least one byte.
termios raw_modes(const termios& saved);

}  // namespace vorna::platform
