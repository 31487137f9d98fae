// A terminal's pen: the attributes its next glyph is drawn with, as far as
// the display set them, and the PC attribute byte each pen stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/terminal_capabilities.h"

namespace vorna::platform {

struct Pen {
  int fg = -1;  // setaf index; -1 the terminal's own
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// Each PC attribute's pen on this terminal: ANSI colours where it has them
// (bright as bold on eight), else reverse video where the background is the
// brighter colour.
using PenTable = std::array<Pen, 256>;
PenTable pens_for(const TerminalCapabilities& caps);

// Bold, blink, reverse and a colour can only be switched off by switching
// everything off.
bool must_switch_all_off(const Pen& from, const Pen& to);

// The sequences (at most five) that take a pen to `to` by switching on what
// it lacks; `from` has nothing `to` lacks.
struct PenPieces {
  std::array<std::string_view, 6> pieces;
  std::size_t count = 0;
  void add(std::string_view piece) { pieces[count++] = piece; }
  std::span<const std::string_view> view() const { return std::span(pieces).first(count); }
};
void add_switches_on(PenPieces& out, const TerminalCapabilities& caps, const Pen& from,
                     const Pen& to);

// Attribute sequences of the form ESC [ params m join into one: the colours,
// bold and the reset go out as one sequence. Anything else a capability
// carries (a character set switch) goes first. A capability of another form
// keeps the pieces apart.
void append_joined_sgr(std::string& out, std::span<const std::string_view> pieces);

}  // namespace vorna::platform
