/*
 * Reads string capabilities from the current terminfo entry, so load_terminfo has to succeed
 * first; an entry that is already current is kept.
 */
#include "platform/terminfo_lookup.h"

#include <term.h>

namespace vorna::platform {

bool load_terminfo(int fd) {
  if (cur_term != nullptr) return true;
  int status = 0;
  return setupterm(nullptr, fd, &status) == 0;
}

const char* terminfo_string(const char* name) {
  const char* value = tigetstr(name);
  if (value == reinterpret_cast<const char*>(-1)) return nullptr;  // not a string capability
  return value;
}

}  // namespace vorna::platform
