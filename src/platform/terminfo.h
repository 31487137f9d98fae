// One terminal's entry in the terminfo database, read once. Kept apart
// because <term.h> defines macros (bell, columns, clear_screen ...) that
// would collide with the program's own names.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorna::platform {

class Terminfo {
 public:
  // The entry of `term_type` (nullptr: the host's TERM) for the terminal on
  // `fd`; nothing when the database has no such terminal.
  static std::optional<Terminfo> load(const char* term_type, int fd);

  // A string capability with its padding removed; empty when absent.
  std::string text(const char* name) const;
  // A numeric capability; -1 when absent.
  int number(const char* name) const;
  bool flag(const char* name) const;
  // A parameterised string capability filled in; empty when absent.
  std::string format(const char* name, int first, int second = 0) const;

 private:
  struct Entry;
  explicit Terminfo(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  std::shared_ptr<Entry> entry_;
};

// `capability` without its "$<...>" padding marks: no terminal the program
// meets today needs delays, and the marks are not meant to be sent.
std::string strip_padding(std::string_view capability);

}  // namespace vorna::platform
