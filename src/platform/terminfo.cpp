#include "platform/terminfo.h"

#include <cctype>

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace vorna::platform {

// Each loaded entry is its own TERMINAL, made current around every look-up,
// so two displays (in tests) never read each other's capabilities.
struct Terminfo::Entry {
  TERMINAL* terminal = nullptr;
  ~Entry() {
    if (terminal == nullptr) return;
    TERMINAL* previous = set_curterm(terminal);
    del_curterm(terminal);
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

bool is_string(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

std::optional<Terminfo> Terminfo::load(const char* term_type, int fd) {
  TERMINAL* previous = cur_term;
  int status = 0;
  if (setupterm(term_type, fd, &status) != OK) {
    set_curterm(previous);
    return std::nullopt;
  }
  auto entry = std::make_shared<Entry>();
  entry->terminal = cur_term;
  set_curterm(previous);
  return Terminfo(std::move(entry));
}

std::string Terminfo::text(const char* name) const {
  Current current(entry_->terminal);
  const char* value = tigetstr(name);
  return is_string(value) ? strip_padding(value) : std::string();
}

int Terminfo::number(const char* name) const {
  Current current(entry_->terminal);
  int value = tigetnum(name);
  return value < 0 ? -1 : value;
}

bool Terminfo::flag(const char* name) const {
  Current current(entry_->terminal);
  return tigetflag(name) > 0;
}

std::string Terminfo::format(const char* name, int first, int second) const {
  Current current(entry_->terminal);
  const char* value = tigetstr(name);
  if (!is_string(value)) return {};
  const char* filled = tiparm(value, first, second);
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
        i = close;
        continue;
      }
    }
    out += capability[i];
  }
  return out;
}

}  // namespace vorna::platform
