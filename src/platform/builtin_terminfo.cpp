/*
 * Answers lookups by capability name from three constant tables, for strings, numbers and flags.
 * Each lookup scans its table in order and compares names exactly, so the name must be a non-null
 * C string. The strings are terminfo templates: those with % parameters have to be expanded before
 * a terminal can act on them.
 */
#include "platform/builtin_terminfo.h"

#include <cstring>

namespace vorna::platform {
namespace {

struct NamedText {
  const char* name;
  const char* value;
};

// In cup and hpa, %i adds one to the zero-based position: row 0, column 4 becomes 1;5. setaf and
// setab choose by colour number: below 8 the digit follows 3 or 4, from 8 on 8 is taken off and
// the rest follows 9 or 10, so setaf gives 31 for 1 and 91 for 9.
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

}  // namespace

const char* builtin_text(const char* name) {
  for (const auto& [key, value] : kBuiltinTexts)
    if (std::strcmp(key, name) == 0) return value;
  return nullptr;
}

// No number in the table is negative, so -1 can't be mistaken for a value.
int builtin_number(const char* name) {
  for (const auto& [key, value] : kBuiltinNumbers)
    if (std::strcmp(key, name) == 0) return value;
  return -1;
}

bool builtin_flag(const char* name) {
  for (const char* key : kBuiltinFlags)
    if (std::strcmp(key, name) == 0) return true;
  return false;
}

}  // namespace vorna::platform
