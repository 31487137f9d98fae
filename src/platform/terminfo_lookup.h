// The few terminfo look-ups the key source needs, kept apart because
// <term.h> defines macros (`columns`, `lines`, `back_tab` ...) that clash
// with ordinary names.
#pragma once

namespace vorna::platform {

// Loads the terminfo entry of $TERM for `fd` unless one is loaded already;
// false when there is none.
bool load_terminfo(int fd);

// The string capability `name`, or nullptr when the entry has none.
const char* terminfo_string(const char* name);

}  // namespace vorna::platform
