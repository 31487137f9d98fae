// A terminal emulator (libvterm) that tests feed with what a program wrote,
// then read cell by cell: glyph, colours, bold, blink, and the cursor. What
// it answers to queries (DECRQSS, say) is kept for the harness to send.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace vorna::e2e {

struct ScreenCell {
  char32_t glyph = U' ';
  int fg = -1;  // ANSI colour index; -1 the terminal's default
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  // The PC colour number of an ANSI colour 0-15 (ANSI 4 blue is PC 1); -1 else.
  int fg_pc() const;
  int bg_pc() const;
};

// vterm's shape numbers: 1 block, 2 underline, 3 bar.
struct ScreenCursor {
  int row = 1;  // 1-based
  int column = 1;
  bool visible = true;
  int shape = 1;
  bool blinks = true;
};

class TerminalEmulator {
 public:
  TerminalEmulator(int rows, int columns);
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  void feed(std::string_view bytes);
  // From now on a cursor restore (ESC 8) brings back only the place that
  // ESC 7 saved, not the pen with it, as on some terminals.
  void restore_place_only() { place_only_ = true; }
  void resize(int rows, int columns);
  // The colour the terminal's own background has (a light theme, say).
  void set_default_background(int red, int green, int blue);

  // Rows and columns count from 1.
  ScreenCell cell(int row, int column) const;
  // The row's glyphs as UTF-8, every column.
  std::string row_text(int row) const;
  ScreenCursor cursor() const;
  int bells() const { return bells_; }
  // What the terminal sent back since the last call (answers to queries).
  std::string take_answers();
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Called back by libvterm.
  void on_property(int property, int value);
  void on_bell() { ++bells_; }
  void on_output(std::string_view bytes) { answers_out_.append(bytes); }

 private:
  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool cursor_blinks_ = true;
  int bells_ = 0;
  std::string answers_out_;
  bool place_only_ = false;
  ScreenCursor saved_;  // where ESC 7 saved the cursor, with place_only_

  void write(std::string_view bytes);
};

// PC colour number of an ANSI colour index 0-15; -1 for anything else.
int pc_colour_of_ansi(int ansi);

// `code_point` as UTF-8.
std::string utf8(char32_t code_point);

}  // namespace vorna::e2e
