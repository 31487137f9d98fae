/*
 * Answers capability look-ups either from an entry loaded through setupterm or from the built-in
 * description; a null terminal in the Entry tells the two apart. terminfo keeps one current
 * terminal for the process, so loading puts back the one it found, and a look-up switches
 * terminals only while it runs. Copies of a Terminfo share one Entry, which is freed with the last
 * of them.
 */
#include "platform/terminfo.h"

#include <cctype>
#include <cstdlib>

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

#include "platform/builtin_terminfo.h"

namespace vorna::platform {
namespace {

// tigetstr gives nullptr for an absent capability and -1 cast to a pointer for a name that is no
// string capability.
bool is_string(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

// A loaded entry is its own TERMINAL, made current around every look-up, so
// two displays (in tests) never read each other's capabilities. The built-in
// description has none.
struct Terminfo::Entry {
  TERMINAL* terminal = nullptr;
  std::string name;
  ~Entry() {
    if (terminal == nullptr) return;
    TERMINAL* previous = set_curterm(terminal);
    del_curterm(terminal);
    // When the entry being freed was itself the current one, previous points to freed memory and
    // must not be set again.
    if (previous != terminal) set_curterm(previous);
  }
};

namespace {

class Current {
 public:
  explicit Current(TERMINAL* terminal) : previous_(set_curterm(terminal)) {}
  ~Current() { set_curterm(previous_); }
  Current(const Current&) = delete;
  Current& operator=(const Current&) = delete;

 private:
  TERMINAL* previous_;
};

// setupterm falls back to TERM in the same way, so the name kept matches the entry it looked for.
std::string name_of(const char* term_type) {
  const char* name = term_type != nullptr ? term_type : std::getenv("TERM");
  return name != nullptr ? name : "";
}

}  // namespace

// The database's entry; `status` is setupterm's (1: hard copy, 0: no entry,
// -1: no database).
std::optional<Terminfo> Terminfo::from_database(const char* term_type, int fd, int& status) {
  TERMINAL* previous = cur_term;
  status = 0;
  if (setupterm(term_type, fd, &status) != OK) {
    // A hard-copy entry is loaded and made current although it is refused.
    if (cur_term != previous && cur_term != nullptr) del_curterm(cur_term);
    set_curterm(previous);
    return std::nullopt;
  }
  auto entry = std::make_shared<Entry>();
  entry->terminal = cur_term;
  entry->name = name_of(term_type);
  set_curterm(previous);
  return Terminfo(std::move(entry));
}

std::optional<Terminfo> Terminfo::load(const char* term_type, int fd) {
  int status = 0;
  return from_database(term_type, fd, status);
}

Terminfo Terminfo::builtin(std::string name) {
  auto entry = std::make_shared<Entry>();
  entry->name = std::move(name);
  return Terminfo(std::move(entry));
}

std::optional<Terminfo> Terminfo::describe(const char* term_type, int fd) {
  int status = 0;
  if (auto entry = from_database(term_type, fd, status)) return entry;
  if (status == 1) return std::nullopt;
  return builtin(name_of(term_type));
}

const std::string& Terminfo::name() const { return entry_->name; }

bool Terminfo::is_builtin() const { return entry_->terminal == nullptr; }

// The capability as stored, padding and all; nullptr when absent.
const char* Terminfo::raw_text(const char* name) const {
  if (is_builtin()) return builtin_text(name);
  // tigetstr reads the current terminal, so text and format each set up a Current before they call
  // this.
  const char* value = tigetstr(name);
  return is_string(value) ? value : nullptr;
}

std::string Terminfo::text(const char* name) const {
  Current current(entry_->terminal);
  const char* value = raw_text(name);
  return value != nullptr ? strip_padding(value) : std::string();
}

int Terminfo::number(const char* name) const {
  if (is_builtin()) return builtin_number(name);
  Current current(entry_->terminal);
  int value = tigetnum(name);
  // tigetnum gives -2 for a name that is not numeric and -1 for an absent value; callers see -1
  // for both.
  return value < 0 ? -1 : value;
}

bool Terminfo::flag(const char* name) const {
  if (is_builtin()) return builtin_flag(name);
  Current current(entry_->terminal);
  return tigetflag(name) > 0;
}

std::string Terminfo::format(const char* name, int first, int second) const {
  Current current(entry_->terminal);
  const char* value = raw_text(name);
  if (value == nullptr) return {};
  const char* filled = tiparm(value, first, second);
  // The result sits in tiparm's own buffer, which a later call may overwrite, so it is copied out
  // here.
  return filled == nullptr ? std::string() : strip_padding(filled);
}

std::string strip_padding(std::string_view capability) {
  std::string out;
  for (std::size_t i = 0; i < capability.size(); ++i) {
    bool mark =
        capability[i] == '$' && i + 2 < capability.size() && capability[i + 1] == '<' &&
        (std::isdigit(static_cast<unsigned char>(capability[i + 2])) || capability[i + 2] == '.');
    if (mark) {
      auto close = capability.find('>', i);
      if (close != std::string_view::npos) {
        // The loop's own step then passes the '>': in "ab$<5>c" i goes from 2 to 5, and the result
        // is "abc". Without a closing '>' the '$' is kept as text.
        i = close;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

}  // namespace vorna::platform
