#include "platform/terminfo.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string_view>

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
  // tigetstr says the name is no string capability with (char*)-1, a
  // sentinel and never a pointer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::size_t skip(std::string_view text, std::size_t at, std::string_view set) {
  while (at < text.size() && set.find(text[at]) != std::string_view::npos) ++at;
  return at;
}

// printf's form from `at` (just past the '%'): %[[:]flags][width[.precision]]
// conversion, where '-' and '+' are flags only after ':' (else they subtract
// and add). Where it ends; nothing for a string conversion.
std::optional<std::size_t> printf_end(std::string_view capability, std::size_t at) {
  std::string_view flags = "# ";
  if (capability[at] == ':') {
    flags = "-+# ";
    ++at;
  }
  at = skip(capability, skip(capability, at, flags), "0123456789.");
  if (at < capability.size() && (capability[at] == 's' || capability[at] == 'l'))
    return std::nullopt;
  return at + 1;
}

// Where the code from `at` (just past a '%') ends; nothing where it reads a
// parameter as a string or one beyond `parameters`. Variables (%P, %g),
// character constants (%'c') and numbers (%{n}) carry their own letters,
// which are no conversions.
std::optional<std::size_t> code_end(std::string_view capability, std::size_t at, int parameters) {
  switch (capability[at]) {
    case 'p': {
      int number = at + 1 < capability.size() ? capability[at + 1] - '0' : 0;
      if (number < 1 || number > parameters) return std::nullopt;
      return at + 2;
    }
    case 'P':
    case 'g':
      return at + 2;
    case '\'':
      return at + 3;
    case '{': {
      auto close = capability.find('}', at);
      return close == std::string_view::npos ? capability.size() : close + 1;
    }
    default:
      return printf_end(capability, at);
  }
}

// A capability fits a call with `parameters` numbers when it reads no
// parameter as a string (%s, %l) and none beyond those: tiparm would take
// the number passed for a pointer (a crash), or read what was never passed.
bool fits(std::string_view capability, int parameters) {
  std::size_t at = 0;
  while ((at = capability.find('%', at)) != std::string_view::npos) {
    if (++at >= capability.size()) break;
    auto end = code_end(capability, at, parameters);
    if (!end) return false;
    at = *end;
  }
  return true;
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

std::string Terminfo::format(const char* name, int first) const {
  return format_with(name, 1, first, 0);
}

std::string Terminfo::format(const char* name, int first, int second) const {
  return format_with(name, 2, first, second);
}

// A capability that does not fit the call is treated as missing. tiparm
// gets all nine parameters it may read, the unused ones 0.
std::string Terminfo::format_with(const char* name, int parameters, int first, int second) const {
  Current current(entry_->terminal);
  const char* value = raw_text(name);
  if (value == nullptr || !fits(value, parameters)) return {};
  const char* filled = tiparm(value, first, second, 0, 0, 0, 0, 0, 0, 0);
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
