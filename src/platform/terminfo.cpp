#include "platform/terminfo.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace vorna::platform {
namespace {

struct NamedText {
  const char* name;
  const char* value;
};

// The built-in description: what xterm, the VTE terminals, kitty, foot,
// alacritty, st, urxvt, tmux and screen all understand alike.
constexpr NamedText kBuiltinTexts[] = {
    {"cup", "\033[%i%p1%d;%p2%dH"},
    {"hpa", "\033[%i%p1%dG"},
    {"clear", "\033[H\033[2J"},
    {"el", "\033[K"},
    {"sgr0", "\033[m"},
    {"bold", "\033[1m"},
    {"blink", "\033[5m"},
    {"rev", "\033[7m"},
    {"civis", "\033[?25l"},
    {"cnorm", "\033[?25h"},
    {"smkx", "\033[?1h\033="},
    {"rmkx", "\033[?1l\033>"},
    {"bel", "\007"},
    {"smacs", "\033(0"},
    {"rmacs", "\033(B"},
    {"acsc", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    {"smam", "\033[?7h"},
    {"rmam", "\033[?7l"},
    {"Ss", "\033[%p1%d q"},
    {"setaf", "\033[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m"},
    {"setab", "\033[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m"},
    {"kcuu1", "\033OA"},
    {"kcud1", "\033OB"},
    {"kcuf1", "\033OC"},
    {"kcub1", "\033OD"},
    {"khome", "\033OH"},
    {"kend", "\033OF"},
    {"kpp", "\033[5~"},
    {"knp", "\033[6~"},
    {"kich1", "\033[2~"},
    {"kdch1", "\033[3~"},
    {"kcbt", "\033[Z"},
    {"kf1", "\033OP"},
    {"kf2", "\033OQ"},
    {"kf3", "\033OR"},
    {"kf4", "\033OS"},
    {"kf5", "\033[15~"},
    {"kf6", "\033[17~"},
    {"kf7", "\033[18~"},
    {"kf8", "\033[19~"},
    {"kf9", "\033[20~"},
    {"kf10", "\033[21~"},
    {"kf11", "\033[23~"},
    {"kf12", "\033[24~"},
};

struct NamedNumber {
  const char* name;
  int value;
};
constexpr NamedNumber kBuiltinNumbers[] = {{"colors", 16}, {"cols", 80}, {"lines", 24}};
constexpr const char* kBuiltinFlags[] = {"am", "xenl", "bce"};

bool is_string(const char* value) {
  // tigetstr says the name is no string capability with (char*)-1, a
  // sentinel and never a pointer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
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
  if (is_builtin()) {
    for (const auto& [key, value] : kBuiltinTexts)
      if (std::strcmp(key, name) == 0) return value;
    return nullptr;
  }
  const char* value = tigetstr(name);
  return is_string(value) ? value : nullptr;
}

std::string Terminfo::text(const char* name) const {
  Current current(entry_->terminal);
  const char* value = raw_text(name);
  return value != nullptr ? strip_padding(value) : std::string();
}

int Terminfo::number(const char* name) const {
  if (is_builtin()) {
    for (const auto& [key, value] : kBuiltinNumbers)
      if (std::strcmp(key, name) == 0) return value;
    return -1;
  }
  Current current(entry_->terminal);
  int value = tigetnum(name);
  return value < 0 ? -1 : value;
}

bool Terminfo::flag(const char* name) const {
  if (is_builtin()) {
    for (const char* key : kBuiltinFlags)
      if (std::strcmp(key, name) == 0) return true;
    return false;
  }
  Current current(entry_->terminal);
  return tigetflag(name) > 0;
}

std::string Terminfo::format(const char* name, int first, int second) const {
  Current current(entry_->terminal);
  const char* value = raw_text(name);
  if (value == nullptr) return {};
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
