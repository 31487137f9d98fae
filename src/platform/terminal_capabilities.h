// What the display needs to know of a terminal, read once from its
// description: the strings that draw, colour, erase and move, the cursor
// styles, the line-drawing set, and how it wraps at the right margin.
// Plain data apart from the parameterised strings, which are filled in
// from the description on demand.
#pragma once

#include <array>
#include <string>

#include "platform/charset.h"
#include "platform/terminfo.h"

namespace vorna::platform {

enum class ColourDepth { none, eight, sixteen };

struct TerminalCapabilities {
  explicit TerminalCapabilities(Terminfo terminfo) : description(std::move(terminfo)) {}

  Terminfo description;  // for the parameterised strings
  std::string sgr0, bold, blink, reverse, civis, cnorm, smkx, rmkx, bel, clear, erase_line;
  // sgr0 without the switch to the normal character set (rmacs) that many
  // carry, for a terminal known to be in that set already.
  std::string attributes_off;
  std::string enacs, smacs, rmacs, smam, rmam;
  // One row or column on (cud1 is often a line feed); ri, reverse index, is
  // one row up anywhere but on the top row.
  std::string cuu1, cud1, cuf1, cub1, ri;
  // Save and restore the cursor's place. Many terminals keep the pen and
  // character set with it, some do not: restore only where they are as saved.
  std::string sc, rc;
  std::string underline_cursor, block_cursor;  // Ss 4 and 2
  // xterm's "meta sends escape": Alt keys as ESC + key. The end switches
  // it off, then restores the user's own setting where the terminal saved it.
  std::string alt_as_escape_on, alt_as_escape_off;
  std::array<std::string, 16> setaf;
  std::array<std::string, 8> setab;
  std::array<char, 128> line_drawing{};  // acsc: VT100 character -> terminal's
  ColourDepth depth = ColourDepth::none;
  bool wraps_at_margin = false;   // am
  bool holds_wrap = false;        // xenl
  bool erases_in_colour = false;  // bce: erasing fills with the current background

  // The parameterised strings, 1-based; empty where the terminal has none.
  std::string cursor_address(int row, int column) const;
  std::string column_address(int column) const;
  std::string row_address(int row) const;
  // `count` rows up or down, columns right or left.
  std::string rows_up(int count) const;
  std::string rows_down(int count) const;
  std::string columns_right(int count) const;
  std::string columns_left(int count) const;
  std::string erase_cells(int count) const;
  std::string cursor_style(int style) const;
};

// `with_colour` false: the terminal is used as a monochrome one, whatever
// its description says (the user asked for no colour).
TerminalCapabilities read_capabilities(const Terminfo& terminfo, bool with_colour = true);

// The user asked for no colour: NO_COLOR is set and not empty (the
// convention of no-color.org).
bool no_colour_requested();

// The character set the terminal shows: code page 437 where its
// description draws lines in code page 437's own bytes (whatever the
// locale says), else `codeset` (nullptr: the host's locale).
Charset terminal_charset(const char* codeset, const Terminfo& terminfo);

}  // namespace vorna::platform
