/*
 * Turns a terminal's description into plain strings, flags and colour tables that a display can
 * send without looking anything up again. Tables of capability names and member pointers drive the
 * first pass of read_capabilities; the later steps derive from what that pass stored, so it has to
 * run first. Movement, erasing and cursor style depend on their arguments, so those methods format
 * them on each call from the description kept in the same object. The choice of character set
 * stands apart and looks only at the description and the codeset.
 */
#include "platform/terminal_capabilities.h"

#include <cstddef>
#include <cstdlib>

#include "platform/locale_codeset.h"

namespace vorna::platform {
namespace {

using Caps = TerminalCapabilities;

// Pairs a capability's name with the member that receives it, so one loop fills them all and a
// further string needs only a row in the table.
struct TextCapability {
  const char* name;
  std::string Caps::*field;
};

constexpr TextCapability kTexts[] = {
    {"sgr0", &Caps::sgr0},   {"bold", &Caps::bold},     {"blink", &Caps::blink},
    {"rev", &Caps::reverse}, {"civis", &Caps::civis},   {"cnorm", &Caps::cnorm},
    {"smkx", &Caps::smkx},   {"rmkx", &Caps::rmkx},     {"bel", &Caps::bel},
    {"clear", &Caps::clear}, {"el", &Caps::erase_line}, {"enacs", &Caps::enacs},
    {"smacs", &Caps::smacs}, {"rmacs", &Caps::rmacs},   {"smam", &Caps::smam},
    {"rmam", &Caps::rmam},   {"cuu1", &Caps::cuu1},     {"cud1", &Caps::cud1},
    {"cuf1", &Caps::cuf1},   {"cub1", &Caps::cub1},     {"ri", &Caps::ri},
    {"sc", &Caps::sc},       {"rc", &Caps::rc},
};

struct FlagCapability {
  const char* name;
  bool Caps::*field;
};

constexpr FlagCapability kFlags[] = {
    {"am", &Caps::wraps_at_margin},
    {"xenl", &Caps::holds_wrap},
    {"bce", &Caps::erases_in_colour},
};

struct CursorStyle {
  int style;  // DECSCUSR's parameter
  std::string Caps::*field;
};

constexpr CursorStyle kCursorStyles[] = {
    {4, &Caps::underline_cursor},
    {2, &Caps::block_cursor},
};

// What every xterm has had for decades, where its description leaves it
// out (xterm-mono and its kin): filled in only where the entry has nothing.
struct XtermDefault {
  std::string Caps::*field;
  const char* value;
};

// The first of the two Alt strings saves mode 1036 before setting it; the other way round, the
// value saved would be the one just set. No table above reads these two, so they stay empty on a
// terminal that is not xterm-like.
constexpr XtermDefault kXtermDefaults[] = {
    {&Caps::civis, "\033[?25l"},
    {&Caps::cnorm, "\033[?25h"},
    {&Caps::alt_as_escape_on, "\033[?1036s\033[?1036h"},
    {&Caps::alt_as_escape_off, "\033[?1036l\033[?1036r"},
};

// Terminals that take xterm's private modes beyond the VT100's.
bool xterm_like(const Terminfo& t) { return t.is_builtin() || t.name().starts_with("xterm"); }

// Colour needs a way back as well as a way in: without sgr0 the depth is none, however many
// colours are listed. With all three strings, 256 colours count as sixteen, 8 to 15 as eight, and
// fewer as none.
ColourDepth colour_depth(const Terminfo& t, const Caps& caps) {
  int colours = t.number("colors");
  bool has_colour =
      !t.format("setaf", 0).empty() && !t.format("setab", 0).empty() && !caps.sgr0.empty();
  if (has_colour && colours >= 16) return ColourDepth::sixteen;
  if (has_colour && colours >= 8) return ColourDepth::eight;
  return ColourDepth::none;
}

void read_colours(const Terminfo& t, Caps& caps) {
  caps.depth = colour_depth(t, caps);
  if (caps.depth == ColourDepth::none) return;
  // Backgrounds are read for eight colours at either depth; at depth eight, setaf[8] to setaf[15]
  // stay empty.
  const std::size_t foregrounds = caps.depth == ColourDepth::sixteen ? 16 : 8;
  for (std::size_t n = 0; n < foregrounds; ++n)
    caps.setaf[n] = t.format("setaf", static_cast<int>(n));
  for (std::size_t n = 0; n < caps.setab.size(); ++n)
    caps.setab[n] = t.format("setab", static_cast<int>(n));
}

// acsc lists pairs: the VT100 character, then what this terminal sends for it.
void read_line_drawing(const Terminfo& t, Caps& caps) {
  if (caps.smacs.empty()) return;
  std::string pairs = t.text("acsc");
  // Testing i + 1 keeps an odd last byte from being read as a pair, and holds for an empty string,
  // where size() - 1 would wrap round.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    auto vt100 = static_cast<unsigned char>(pairs[i]);
    // The cast above turns bytes from 0x80 up into 128 to 255, which this test keeps out of the
    // 128-entry table. Where a character is listed twice, the later pair wins.
    if (vt100 < caps.line_drawing.size()) caps.line_drawing[vt100] = pairs[i + 1];
  }
}

// A description whose line-drawing set is code page 437's own box bytes
// (the PC-ANSI ones: ansi, pcansi, ansi.sys, the BSD console) is of a
// terminal that shows code page 437 itself.
bool draws_lines_in_cp437(std::string_view acsc) {
  bool vertical = false;
  bool horizontal = false;
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    // Both sides are plain char, so the match holds whether char is signed or not; comparing with
    // the number 0xB3 would fail where it is signed.
    vertical |= acsc[i] == 'x' && acsc[i + 1] == '\xB3';
    horizontal |= acsc[i] == 'q' && acsc[i + 1] == '\xC4';
  }
  return vertical && horizontal;
}

// sgr0 less the rmacs at its start or end ("\E(B\E[m", "\E[m\017").
std::string attributes_off(std::string_view sgr0, std::string_view rmacs) {
  // An sgr0 that is nothing but rmacs is kept whole, so a terminal with an sgr0 never ends up with
  // an empty attributes_off.
  if (rmacs.empty() || sgr0.size() <= rmacs.size()) return std::string(sgr0);
  // With rmacs "\E(B", the six bytes "\E(B\E[m" become "\E[m".
  if (sgr0.starts_with(rmacs)) return std::string(sgr0.substr(rmacs.size()));
  if (sgr0.ends_with(rmacs)) return std::string(sgr0.substr(0, sgr0.size() - rmacs.size()));
  return std::string(sgr0);
}

}  // namespace

TerminalCapabilities read_capabilities(const Terminfo& t, bool with_colour) {
  Caps caps(t);
  for (const auto& [name, field] : kTexts) caps.*field = t.text(name);
  for (const auto& [name, field] : kFlags) caps.*field = t.flag(name);
  for (const auto& [style, field] : kCursorStyles) caps.*field = t.format("Ss", style);
  if (xterm_like(t))
    for (const auto& [field, value] : kXtermDefaults)
      if ((caps.*field).empty()) caps.*field = value;
  if (caps.bel.empty()) caps.bel.push_back('\a');
  caps.attributes_off = attributes_off(caps.sgr0, caps.rmacs);
  // Skipped, this leaves depth at none and every colour string empty, just as for a terminal
  // without colour.
  if (with_colour) read_colours(t, caps);
  read_line_drawing(t, caps);
  return caps;
}

bool no_colour_requested() {
  const char* value = std::getenv("NO_COLOR");
  // Any text counts, so NO_COLOR=0 asks for no colour too.
  return value != nullptr && value[0] != '\0';
}

std::string TerminalCapabilities::cursor_address(int row, int column) const {
  // The description counts from 0, the callers from 1: row 1, column 1 is formatted as 0, 0. The
  // relative moves below take a count, which is passed on as it is.
  return description.format("cup", row - 1, column - 1);
}

std::string TerminalCapabilities::column_address(int column) const {
  return description.format("hpa", column - 1);
}

std::string TerminalCapabilities::row_address(int row) const {
  return description.format("vpa", row - 1);
}

std::string TerminalCapabilities::rows_up(int count) const {
  return description.format("cuu", count);
}

std::string TerminalCapabilities::rows_down(int count) const {
  return description.format("cud", count);
}

std::string TerminalCapabilities::columns_right(int count) const {
  return description.format("cuf", count);
}

std::string TerminalCapabilities::columns_left(int count) const {
  return description.format("cub", count);
}

std::string TerminalCapabilities::erase_cells(int count) const {
  return description.format("ech", count);
}

std::string TerminalCapabilities::cursor_style(int style) const {
  return description.format("Ss", style);
}

Charset terminal_charset(const char* codeset, const Terminfo& terminfo) {
  // Tested first, so that these terminals get code page 437 even when a codeset was given.
  if (draws_lines_in_cp437(terminfo.text("acsc"))) return Charset::cp437();
  return Charset::for_codeset(codeset != nullptr ? codeset : locale_codeset());
}

}  // namespace vorna::platform
