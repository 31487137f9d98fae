// The PC display mirrored onto a terminal. The console's model is the truth;
// this keeps a copy of what the terminal shows and, at each present, sends
// only the cells that differ, in one write. Capabilities come from terminfo,
// or from the built-in description where terminfo has no entry.
// The terminal's alternate screen is never used: what the program drew stays
// after it ends, and the shell continues at the program's cursor.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/display.h"
#include "platform/terminfo.h"

namespace vorna::platform {

struct TerminalOptions {
  const char* term_type = nullptr;  // terminfo name; nullptr: the host's TERM
  // The terminal's character set as a locale names it; nullptr: the host's
  // locale. A PC-ANSI description shows code page 437 whatever it says.
  const char* codeset = nullptr;
  // Keys come from this terminal in raw mode, so its answer to a query can
  // be read (and is never echoed): the start asks for the user's cursor
  // style where the program will change it.
  bool reads_replies = false;
};

class TerminalDisplay final : public Display {
 public:
  // nullptr when the terminal cannot place the cursor (dumb, hard copy):
  // such a terminal cannot show a full screen.
  static std::unique_ptr<TerminalDisplay> open(int fd, TerminalOptions options = {});
  // The same with the terminal's description already loaded.
  static std::unique_ptr<TerminalDisplay> open(int fd, const Terminfo& terminfo,
                                               TerminalOptions options = {});

  ~TerminalDisplay() override { finish(); }
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  DisplayStart start() override;
  void present(const CellGrid& cells, const CursorView& cursor) override;
  void bell() override;

  // Leaves the terminal as the shell expects it: cursor at the program's
  // cursor, attributes off, the terminal's own cursor style when the program
  // changed it, keypad and Alt keys back. Runs once, never throws.
  void finish() noexcept;

  // A reply the terminal sent among the keys: the answer to the cursor
  // style query gives the style the end puts back.
  void take_reply(std::string_view reply);
  // While answers to the query are still due: until when they are waited
  // for at the end, so none reaches the shell. Nothing otherwise.
  std::optional<std::chrono::steady_clock::time_point> reply_due() const { return reply_due_; }

  // Every byte written to the terminal so far.
  std::size_t bytes_sent() const { return bytes_sent_; }
  // What the terminal shows and sends typed text in.
  const Charset& charset() const { return charset_; }

 private:
  enum class ColourDepth { none, eight, sixteen };

  // The terminal's current attributes as far as this display set them.
  struct Pen {
    int fg = -1;  // setaf index; -1 the terminal's own
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };

  struct Capabilities {
    std::string sgr0, bold, blink, reverse, civis, cnorm, smkx, rmkx, bel, clear, erase_line;
    std::string enacs, smacs, rmacs, smam, rmam;
    std::string underline_cursor, block_cursor, default_cursor;  // Ss 4, 2 and 0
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
  };

  // What one cell of the terminal shows.
  struct Look {
    std::uint8_t glyph = 0x20;
    Pen pen;
    friend bool operator==(const Look&, const Look&) = default;
  };

  TerminalDisplay(int fd, Terminfo terminfo, TerminalOptions options);
  static Capabilities read_capabilities(const Terminfo& terminfo);

  void query_size();
  bool too_small() const;
  int first_model_row(const CellGrid& cells, const CursorView& cursor) const;
  CellGrid compose_view(const CellGrid& cells) const;
  void begin_full_redraw(std::string& out, const CellGrid& view);
  int commonest_background(const CellGrid& view) const;
  Look look_at(const CellGrid& view, int row, int column) const;
  Look& shown_at(int row, int column);
  void draw_cells(std::string& out, const CellGrid& view);
  int erase_blanks(std::string& out, const CellGrid& view, int row, int column);
  void draw_cell(std::string& out, int row, int column, std::uint8_t glyph, const Look& look);
  void move_to(std::string& out, int row, int column, bool fill_gaps = false);
  std::string gap_cells(int row, int column);
  void place_cursor(std::string& out, const CursorView& cursor);
  void set_look(std::string& out, CursorLook look);
  void note_style_change();
  void set_pen(std::string& out, Pen want);
  void set_blank_pen(std::string& out, Pen blank);
  bool shows_blank(Pen blank) const;
  std::optional<Pen> next_drawn_pen(const CellGrid& view, int row, int column);
  void put_glyph(std::string& out, std::uint8_t byte);
  void enter_line_drawing(std::string& out);
  void leave_line_drawing(std::string& out);
  Pen pen_for(std::uint8_t attribute) const;
  std::string reset_sequence() const;
  void send(std::string_view bytes);

  int fd_;
  Terminfo terminfo_;
  Capabilities caps_;
  std::array<Pen, 256> pens_;  // each PC attribute's pen, worked out once
  Charset charset_;
  bool line_drawing_fallback_;  // box glyphs the charset lacks come from acsc

  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  // The model row on the terminal's first row: 2 on a 24-row terminal while
  // the last row shows something.
  int first_row_ = 1;
  std::array<Look, kScreenCells> shown_{};  // in the terminal's rows and columns
  bool shown_valid_ = false;                // false: the next present clears and draws all
  // The view the last present drew: a row that has not changed since is
  // shown as it is and need not be compared cell by cell.
  std::optional<CellGrid> drawn_;
  int at_row_ = 0;  // the terminal's cursor; 0: not known
  int at_column_ = 0;
  int wrap_row_ = 0;  // the row whose last column was just written, where the wrap is held
  std::string_view newline_ = "\r\n";
  std::optional<Pen> pen_;  // nothing: not known
  bool in_line_drawing_ = false;
  std::optional<CursorLook> look_;
  bool style_changed_ = false;  // a cursor style was sent since the start
  bool reads_replies_;
  // What puts the user's cursor style back: the style the terminal reported,
  // else DECSCUSR 0, which is the configured style on most terminals.
  std::string users_cursor_;
  std::optional<std::chrono::steady_clock::time_point> reply_due_;
  std::optional<CursorView> last_cursor_;

  bool started_ = false;
  bool finished_ = false;
  bool dead_ = false;  // a write failed for good (hang-up): send nothing more
  std::size_t bytes_sent_ = 0;
};

}  // namespace vorna::platform
