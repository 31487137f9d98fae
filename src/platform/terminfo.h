// One terminal's entry in the terminfo database, read once, or the built-in
// description of the ECMA-48 / xterm control set when the database has no
// entry for the terminal. Kept apart because <term.h> defines macros (bell,
// columns, clear_screen ...) that would collide with the program's own names.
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
  // What every current emulator speaks: ECMA-48 with xterm's private modes,
  // 16 colours, line drawing and the keys xterm sends in keypad mode.
  static Terminfo builtin(std::string name);
  // The entry, or the built-in description when the database has none (TERM
  // unset, unknown, or from a package that is not installed). Nothing for a
  // hard-copy terminal, which has no screen to describe.
  static std::optional<Terminfo> describe(const char* term_type, int fd);

  // The terminal's name as TERM gives it ("" when TERM is unset).
  const std::string& name() const;
  bool is_builtin() const;

  // A string capability with its padding removed; empty when absent.
  std::string text(const char* name) const;
  // A numeric capability; -1 when absent.
  int number(const char* name) const;
  bool flag(const char* name) const;
  // A parameterised string capability filled in with one or two numbers;
  // empty when absent, or when it does not fit such a call (it takes a
  // string parameter, or more numbers): a crafted entry cannot crash it.
  std::string format(const char* name, int first) const;
  std::string format(const char* name, int first, int second) const;

  // A full screen needs cursor addressing.
  bool can_place_cursor() const { return !format("cup", 0, 0).empty(); }

 private:
  struct Entry;
  explicit Terminfo(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  static std::optional<Terminfo> from_database(const char* term_type, int fd, int& status);
  const char* raw_text(const char* name) const;
  std::string format_with(const char* name, int parameters, int first, int second) const;
  std::shared_ptr<Entry> entry_;
};

// `capability` without its "$<...>" padding marks: no terminal the program
// meets today needs delays, and the marks are not meant to be sent.
std::string strip_padding(std::string_view capability);

}  // namespace vorna::platform
