// The bytes that take a terminal from what it shows to the next view. Pure:
// it keeps what it last drew (every cell's look, its cursor, pen, character
// set and cursor style), takes the next view, and answers the bytes, which
// the display sends in one write. Only the cells that differ are drawn:
// erased with the background colour where the terminal has bce, erased to
// the end of a row, blanks compared by what shows, one SGR for all
// attributes, CR LF to the next row.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/display.h"
#include "platform/terminal_capabilities.h"
#include "platform/terminal_pen.h"
#include "platform/terminal_view.h"

namespace vorna::platform {

class FrameWriter {
 public:
  // `newline` is what takes the terminal's cursor to the start of the next
  // row ("\n" where the line discipline adds the CR). The writer keeps
  // references to `caps` and `charset`.
  FrameWriter(const TerminalCapabilities& caps, const Charset& charset, std::string_view newline);

  // The terminal's size. Anything it showed can no longer be trusted: the
  // next frame clears and draws all, and sets the cursor's look again.
  void resize(TerminalSize size);
  TerminalSize size() const { return size_; }

  // The bytes that make the terminal show `view` (in its own rows) with the
  // cursor at `cursor`; the terminal is left in its normal character set.
  std::string frame(const CellGrid& view, const CursorView& cursor);

  // The bytes that put the terminal's cursor back where the last frame left
  // it; empty before the first frame.
  std::string back_to_cursor();
  // The state the shell expects for what frames change: normal character
  // set, attributes off, the cursor shown, and the user's cursor style where
  // a frame set another.
  std::string given_back() const;

  // The style the usual look and given_back() put back, as the terminal
  // told it. Until then no frame sets a cursor style: one that could not be
  // given back would be lost. A cursor shown now takes its style at the next
  // frame.
  void set_users_cursor(std::string style);
  // A frame set a cursor style: every ending must put the user's back.
  bool style_changed() const { return style_changed_; }
  // Box glyphs the character set lacks come from the terminal's acsc set.
  bool uses_line_drawing_set() const { return line_drawing_fallback_; }

 private:
  // What one cell of the terminal shows.
  struct Look {
    std::uint8_t glyph = 0x20;
    Pen pen;
    friend bool operator==(const Look&, const Look&) = default;
  };

  int shown_rows() const { return std::min(size_.rows, kScreenRows); }
  int shown_columns() const { return std::min(size_.columns, kScreenColumns); }
  void begin_full_redraw(std::string& out, const CellGrid& view);
  int commonest_background(const CellGrid& view) const;
  Look look_at(const CellGrid& view, int row, int column) const;
  Look& shown_at(int row, int column);
  const Look& shown_at(int row, int column) const;
  struct ChangedRows {
    std::array<int, kScreenRows> rows{};
    std::size_t count = 0;
  };
  ChangedRows changed_rows(const CellGrid& view) const;
  int choose_row_order(const CellGrid& view, const CursorView& cursor, std::span<int> rows);
  std::size_t frame_cost(const CellGrid& view, std::span<const int> rows, const CursorView& cursor,
                         int save_row);
  void finish_frame(std::string& out, const CellGrid& view, std::span<const int> rows,
                    const CursorView& cursor);
  void draw_frame_rows(std::string& out, const CellGrid& view, std::span<const int> rows,
                       const CursorView& cursor);
  void draw_row(std::string& out, const CellGrid& view, int row);
  void set_free_blank_pen(std::string& out, const CellGrid& view, int row, int column,
                          const Pen& blank);
  struct BlankRun {
    int end;           // the run's last column
    int last_changed;  // its last cell the terminal does not show so already
  };
  int erase_blanks(std::string& out, const CellGrid& view, int row, int column);
  bool erasable(const Look& blank) const;
  BlankRun blank_run(const CellGrid& view, int row, int column, const Look& blank) const;
  void draw_cell(std::string& out, int row, int column, std::uint8_t glyph, const Look& look);
  void save_cursor_at(std::string& out, int row, int column);
  std::string restore_move(int row, int column) const;
  void note_cursor_after(int row, int column);
  void move_to(std::string& out, int row, int column, bool fill_gaps = false);
  std::string shortest_move(int row, int column, bool fill_gaps) const;
  std::string line_start_move(int row) const;
  std::string relative_move(int row, int column) const;
  std::optional<std::string> along_row(int from, int to) const;
  std::optional<std::string> along_column(int from, int to) const;
  bool starts_in_current_pen(const CellGrid& view, int row) const;
  std::string gap_cells(int row, int column) const;
  // Frames of up to this many changed rows (a light-bar move) are drawn in
  // the cheapest order of their rows.
  static constexpr std::size_t kMostOrdersTried = 3;
  void place_cursor(std::string& out, const CellGrid& view, const CursorView& cursor,
                    bool many_rows);
  void ready_for_moves(std::string& out, const CellGrid& view, const KeyCells& cells);
  KeyCells cursor_cells(const CursorView& cursor) const;
  void set_look(std::string& out, CursorLook look);
  void set_style(std::string& out, const std::string& style);
  void set_pen(std::string& out, Pen want);
  void set_blank_pen(std::string& out, Pen blank);
  bool shows_blank(Pen blank) const;
  std::optional<Pen> next_drawn_pen(const CellGrid& view, int row, int column) const;
  void put_glyph(std::string& out, std::uint8_t byte);
  void enter_line_drawing(std::string& out);
  void leave_line_drawing(std::string& out);

  const TerminalCapabilities& caps_;
  const Charset& charset_;
  PenTable pens_;               // each PC attribute's pen, worked out once
  bool line_drawing_fallback_;  // box glyphs the charset lacks come from acsc
  std::string_view newline_;

  TerminalSize size_;
  std::array<Look, kScreenCells> shown_{};  // in the terminal's rows and columns
  bool shown_valid_ = false;                // false: the next frame clears and draws all
  // The view the last frame drew: a row that has not changed since is
  // shown as it is and need not be compared cell by cell.
  std::optional<CellGrid> drawn_;
  int at_row_ = 0;  // the terminal's cursor; 0: not known
  int at_column_ = 0;
  int wrap_row_ = 0;        // the row whose last column was just written, where the wrap is held
  std::optional<Pen> pen_;  // nothing: not known
  bool in_line_drawing_ = false;
  // Where the terminal saved its cursor, with the pen and character set of
  // then. A restore goes there only while they are the same, so it does not
  // matter whether the terminal restores them too; some restore the
  // cursor's look as well, so a change of look forgets the place.
  struct SavedCursor {
    int row;
    int column;
    Pen pen;
    bool in_line_drawing;
  };
  std::optional<SavedCursor> saved_;
  int save_row_ = 0;  // this frame saves the cursor at its first cell drawn on this row; 0: none
  std::optional<CursorLook> look_;
  std::optional<CursorView> last_cursor_;
  bool style_changed_ = false;  // a cursor style was sent since the start
  std::optional<std::string> users_cursor_;
};

}  // namespace vorna::platform
