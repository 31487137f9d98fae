#include "platform/frame_writer.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <tuple>

#include "platform/cp437.h"

namespace vorna::platform {
namespace {

// Box-drawing bytes 0xB3-0xDA as the VT100 line-drawing character of the
// same shape; double lines become single ones.
constexpr std::string_view kBoxShapes = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
constexpr std::uint8_t kFirstBox = 0xB3;
static_assert(kBoxShapes.size() == 0xDA - kFirstBox + 1);

// A shape as plain ASCII, for a terminal without line drawing.
char ascii_shape(char shape) {
  switch (shape) {
    case 'x':
      return '|';
    case 'q':
      return '-';
    default:
      return '+';
  }
}

std::optional<char> box_shape(std::uint8_t byte) {
  if (byte < kFirstBox || byte >= kFirstBox + kBoxShapes.size()) return std::nullopt;
  return kBoxShapes[byte - kFirstBox];
}

// Row `row` of two grids holds the same cells.
bool same_row(const CellGrid& a, const CellGrid& b, int row) {
  auto first = static_cast<std::ptrdiff_t>(cell_index(row, 1));
  return std::equal(a.begin() + first, a.begin() + first + kScreenColumns, b.begin() + first);
}

// What `bytes` cost on the line: a line feed is two where the line
// discipline adds the CR (`newline` is "\n").
std::size_t line_cost(std::string_view bytes, std::string_view newline) {
  auto feeds = newline == "\n" ? std::count(bytes.begin(), bytes.end(), '\n') : 0;
  return bytes.size() + static_cast<std::size_t>(feeds);
}

// The shortest of the moves offered, in the bytes that reach the terminal;
// on a tie the one that wins ties (an address), else the first offered.
class ShortestMove {
 public:
  explicit ShortestMove(std::string_view newline) : newline_(newline) {}
  void consider(std::string other, bool wins_ties = false) {
    if (other.empty()) return;
    std::size_t cost = line_cost(other, newline_);
    if (move_.empty() || cost < cost_ || (wins_ties && cost == cost_)) {
      move_ = std::move(other);
      cost_ = cost;
    }
  }
  std::size_t size() const { return move_.empty() ? 0 : cost_; }
  std::string take() { return std::move(move_); }

 private:
  std::string_view newline_;
  std::string move_;
  std::size_t cost_ = 0;
};

}  // namespace

FrameWriter::FrameWriter(const TerminalCapabilities& caps, const Charset& charset,
                         std::string_view newline)
    : caps_(caps),
      charset_(charset),
      pens_(pens_for(caps)),
      line_drawing_fallback_(charset.kind() == Charset::Kind::other),
      newline_(newline) {}

void FrameWriter::resize(TerminalSize size) {
  size_ = size;
  shown_valid_ = false;
  look_.reset();  // after a stop the shell had the cursor
}

std::string FrameWriter::frame(const CellGrid& view, const CursorView& cursor) {
  std::string out;
  if (!shown_valid_) begin_full_redraw(out, view);
  ChangedRows changed = changed_rows(view);
  auto rows = std::span(changed.rows).first(changed.count);
  save_row_ = choose_row_order(view, cursor, rows);
  finish_frame(out, view, rows, cursor);
  save_row_ = 0;
  return out;
}

// The rows a frame draws: all after a full redraw, else the ones that
// differ from the view drawn last.
FrameWriter::ChangedRows FrameWriter::changed_rows(const CellGrid& view) const {
  ChangedRows changed;
  for (int row = 1; row <= shown_rows(); ++row)
    if (!drawn_ || !same_row(*drawn_, view, row)) changed.rows[changed.count++] = row;
  return changed;
}

// Rows are drawn top to bottom, except that where a frame changes only a
// few rows, one whose first change is in the terminal's current pen goes
// first: a light-bar move then switches pens once, not twice. A full
// redraw keeps its order, where each next row costs one new line. Where
// two or three rows change (a light-bar move), every order is tried, the
// cursor's placement after them included, and the cheapest is drawn; on a
// tie the order above. Where the terminal saves its cursor, each order is
// also tried saving it on the row the cursor will rest on (preferred on a
// tie): the way back there, in this frame or the next, is then two bytes.
// Answers the row to save the cursor on, or 0.
int FrameWriter::choose_row_order(const CellGrid& view, const CursorView& cursor,
                                  std::span<int> rows) {
  constexpr std::size_t kFewRows = 4;
  if (rows.size() > kFewRows) return 0;
  auto in_pen = std::find_if(rows.begin(), rows.end(),
                             [&](int row) { return starts_in_current_pen(view, row); });
  std::rotate(rows.begin(), in_pen, in_pen == rows.end() ? in_pen : in_pen + 1);
  if (rows.size() < 2 || rows.size() > kMostOrdersTried) return 0;
  int rest_row = caps_.sc.empty() || caps_.rc.empty() ? 0 : cursor_cells(cursor).row;
  std::array<int, kMostOrdersTried> order{};
  auto trial = std::span(order).first(rows.size());
  std::copy(rows.begin(), rows.end(), trial.begin());
  std::size_t best = std::numeric_limits<std::size_t>::max();
  int best_save = 0;
  auto consider = [&](bool keep_order) {
    for (int save_row : {rest_row, 0}) {
      std::size_t cost = frame_cost(view, trial, cursor, save_row);
      if (cost < best) {
        best = cost;
        best_save = save_row;
        if (keep_order) std::copy(trial.begin(), trial.end(), rows.begin());
      }
      if (rest_row == 0) break;
    }
  };
  consider(false);
  std::sort(trial.begin(), trial.end());
  do {
    consider(true);
  } while (std::next_permutation(trial.begin(), trial.end()));
  return best_save;
}

// What the rest of a frame drawn in this order costs on the line. It is
// drawn here and then undone, not drawn on a copy of the writer: a copy
// holds the whole shown screen, and a move tries up to twelve ways.
std::size_t FrameWriter::frame_cost(const CellGrid& view, std::span<const int> rows,
                                    const CursorView& cursor, int save_row) {
  const auto terminal = std::tuple(at_row_, at_column_, wrap_row_, pen_, in_line_drawing_, look_,
                                   last_cursor_, style_changed_, saved_, save_row_);
  std::array<Look, kScreenColumns * kMostOrdersTried> cells;
  auto row_cells = [&](int row) { return shown_.begin() + cell_index(row, 1); };
  for (std::size_t i = 0; i < rows.size(); ++i)
    std::copy_n(row_cells(rows[i]), kScreenColumns, cells.begin() + i * kScreenColumns);
  save_row_ = save_row;
  std::string out;
  draw_frame_rows(out, view, rows, cursor);
  for (std::size_t i = 0; i < rows.size(); ++i)
    std::copy_n(cells.begin() + i * kScreenColumns, kScreenColumns, row_cells(rows[i]));
  std::tie(at_row_, at_column_, wrap_row_, pen_, in_line_drawing_, look_, last_cursor_,
           style_changed_, saved_, save_row_) = terminal;
  return line_cost(out, newline_);
}

void FrameWriter::finish_frame(std::string& out, const CellGrid& view, std::span<const int> rows,
                               const CursorView& cursor) {
  draw_frame_rows(out, view, rows, cursor);
  drawn_ = view;
}

void FrameWriter::draw_frame_rows(std::string& out, const CellGrid& view, std::span<const int> rows,
                                  const CursorView& cursor) {
  for (int row : rows) draw_row(out, view, row);
  // Between frames the terminal is always in its normal character set.
  leave_line_drawing(out);
  place_cursor(out, view, cursor, rows.size() > kMostOrdersTried);
}

std::string FrameWriter::back_to_cursor() {
  std::string out;
  if (last_cursor_)
    move_to(out, std::clamp(last_cursor_->row, 1, size_.rows),
            std::clamp(last_cursor_->column, 1, size_.columns));
  return out;
}

std::string FrameWriter::given_back() const {
  std::string out;
  if (line_drawing_fallback_) out += caps_.rmacs;
  out += caps_.sgr0;
  out += caps_.cnorm;
  if (style_changed_) out += *users_cursor_;
  return out;
}

void FrameWriter::set_users_cursor(std::string style) {
  users_cursor_ = std::move(style);
  if (look_ == CursorLook::underline || look_ == CursorLook::half_block) look_.reset();
}

// The PC's mode switch blanks the display; so does the first frame here,
// and a resize, after which nothing the terminal shows can be trusted. A
// terminal that erases in the current colour (bce) and is no larger than
// the screen is cleared in the screen's commonest background; a larger one
// keeps its own colours outside the screen.
void FrameWriter::begin_full_redraw(std::string& out, const CellGrid& view) {
  leave_line_drawing(out);
  PenPieces reset;
  reset.add(caps_.sgr0);
  pen_ = Pen{};
  if (caps_.sgr0.empty()) pen_.reset();
  Look cleared{0x20, Pen{}};
  bool fits = size_.columns <= kScreenColumns && size_.rows <= kScreenRows;
  if (caps_.erases_in_colour && pen_ && fits) {
    cleared.pen.bg = commonest_background(view);
    if (cleared.pen.bg >= 0) reset.add(caps_.setab[static_cast<std::size_t>(cleared.pen.bg)]);
    pen_->bg = cleared.pen.bg;
  }
  append_joined_sgr(out, reset.view());
  out += caps_.clear;
  // Without clear nothing shown is known: every cell differs from this.
  if (caps_.clear.empty()) cleared = Look{0x00, Pen{.fg = -2}};
  shown_.fill(cleared);
  drawn_.reset();
  // clear also homes the cursor, but a move costs little and trusts less.
  at_row_ = at_column_ = 0;
  wrap_row_ = 0;
  saved_.reset();  // a resize may have moved it; after a stop the shell may have saved its own
  shown_valid_ = true;
}

int FrameWriter::commonest_background(const CellGrid& view) const {
  std::array<int, 8> count{};
  for (const auto& cell : view) {
    int bg = pens_[cell.attribute].bg;
    if (bg >= 0) ++count[static_cast<std::size_t>(bg)];
  }
  auto most = std::max_element(count.begin(), count.end());
  return *most > 0 ? static_cast<int>(most - count.begin()) : -1;
}

// A blank shows only its background (and reverse video); its glyph colour,
// bold and blink cannot be seen.
FrameWriter::Look FrameWriter::look_at(const CellGrid& view, int row, int column) const {
  Cell cell = cell_at(view, row, column);
  Look look{cell.glyph, pens_[cell.attribute]};
  if (cell.glyph == 0x20 || cell.glyph == 0x00) {
    look.glyph = 0x20;
    look.pen.fg = -1;
    look.pen.bold = look.pen.blink = false;
  }
  return look;
}

FrameWriter::Look& FrameWriter::shown_at(int row, int column) {
  return shown_[cell_index(row, column)];
}

const FrameWriter::Look& FrameWriter::shown_at(int row, int column) const {
  return shown_[cell_index(row, column)];
}

// The first cell of `row` that the frame changes shows in the terminal's
// current pen.
bool FrameWriter::starts_in_current_pen(const CellGrid& view, int row) const {
  for (int column = 1; column <= shown_columns(); ++column) {
    Look want = look_at(view, row, column);
    if (shown_at(row, column) == want) continue;
    return want.glyph == 0x20 ? shows_blank(want.pen) : pen_ == want.pen;
  }
  return false;
}

void FrameWriter::draw_row(std::string& out, const CellGrid& view, int row) {
  for (int column = 1; column <= shown_columns();) {
    Look want = look_at(view, row, column);
    if (shown_at(row, column) == want) {
      ++column;
      continue;
    }
    if (int next = erase_blanks(out, view, row, column)) {
      column = next;
      continue;
    }
    if (want.glyph == 0x20 && !shows_blank(want.pen)) {
      // The move before the pen: a way back to a saved cursor needs the
      // pen it was saved with.
      move_to(out, row, column, true);
      set_free_blank_pen(out, view, row, column, want.pen);
    }
    draw_cell(out, row, column, cell_at(view, row, column).glyph, want);
    ++column;
  }
}

// The blank's foreground is free: take the one the next cell drawn needs.
void FrameWriter::set_free_blank_pen(std::string& out, const CellGrid& view, int row, int column,
                                     const Pen& blank) {
  auto next = next_drawn_pen(view, row, column);
  if (next && next->bg == blank.bg && next->reverse == blank.reverse)
    set_pen(out, *next);
  else
    set_blank_pen(out, blank);
}

// Erases the run of like blanks from `column` where that is shorter than
// writing them: to the end of the row where the row ends at the screen's
// edge, else the count of cells. Answers the next column to look at, or 0
// when the blanks are better written.
int FrameWriter::erase_blanks(std::string& out, const CellGrid& view, int row, int column) {
  Look blank = look_at(view, row, column);
  if (!erasable(blank) || !pen_) return 0;
  BlankRun run = blank_run(view, row, column, blank);
  bool to_edge =
      run.end == shown_columns() && size_.columns <= kScreenColumns && !caps_.erase_line.empty();
  int changed = run.last_changed - column + 1;
  std::string erase = to_edge ? caps_.erase_line : caps_.erase_cells(changed);
  if (erase.empty() || static_cast<int>(erase.size()) >= changed) return 0;
  int through = to_edge ? run.end : run.last_changed;
  move_to(out, row, column, true);
  set_blank_pen(out, blank.pen);
  save_cursor_at(out, row, column);
  out += erase;
  for (int c = column; c <= through; ++c) shown_at(row, c) = blank;
  return through + 1;
}

// Erasing leaves a blank in the current background, never reversed; in
// colour only where the terminal erases in colour (bce).
bool FrameWriter::erasable(const Look& blank) const {
  return blank.glyph == 0x20 && !blank.pen.reverse && (blank.pen.bg < 0 || caps_.erases_in_colour);
}

// The run of cells that look like `blank` from `column` on: where it ends,
// and the last of its cells the terminal does not show so already.
FrameWriter::BlankRun FrameWriter::blank_run(const CellGrid& view, int row, int column,
                                             const Look& blank) const {
  BlankRun run{column, column};
  while (run.end < shown_columns() && look_at(view, row, run.end + 1) == blank) {
    ++run.end;
    if (!(shown_at(row, run.end) == blank)) run.last_changed = run.end;
  }
  return run;
}

// The pen of the first glyph after `column` on the row that this frame
// draws; nothing when a glyph that stays comes first.
std::optional<Pen> FrameWriter::next_drawn_pen(const CellGrid& view, int row, int column) const {
  for (int c = column + 1; c <= shown_columns(); ++c) {
    Look look = look_at(view, row, c);
    if (look.glyph == 0x20) continue;
    if (shown_at(row, c) == look) return std::nullopt;
    return look.pen;
  }
  return std::nullopt;
}

// The terminal's pen already shows a blank of this look.
bool FrameWriter::shows_blank(Pen blank) const {
  return pen_ && pen_->bg == blank.bg && pen_->reverse == blank.reverse;
}

void FrameWriter::draw_cell(std::string& out, int row, int column, std::uint8_t glyph,
                            const Look& look) {
  // Writing the bottom-right cell of a terminal that wraps at once would
  // scroll the whole screen; switch the wrap off for it, or leave it out.
  bool corner =
      row == size_.rows && column == size_.columns && caps_.wraps_at_margin && !caps_.holds_wrap;
  if (corner && caps_.rmam.empty()) return;
  move_to(out, row, column, true);
  if (look.glyph == 0x20)
    set_blank_pen(out, look.pen);
  else
    set_pen(out, look.pen);
  save_cursor_at(out, row, column);
  if (corner) out += caps_.rmam;
  put_glyph(out, glyph);
  if (corner) out += caps_.smam;
  shown_at(row, column) = look;
  note_cursor_after(row, column);
}

// The first cell the frame draws on the row it saves the cursor on, with
// the cell's pen set: the pen a way back there must still have.
void FrameWriter::save_cursor_at(std::string& out, int row, int column) {
  if (row != save_row_) return;
  save_row_ = 0;
  if (!pen_) return;
  out += caps_.sc;
  saved_ = SavedCursor{row, column, *pen_, in_line_drawing_};
}

// Back to the saved cursor, where it is at (row, column) and the pen and
// character set are as they were when it was saved.
std::string FrameWriter::restore_move(int row, int column) const {
  bool same = saved_ && saved_->row == row && saved_->column == column && pen_ &&
              *pen_ == saved_->pen && in_line_drawing_ == saved_->in_line_drawing;
  return same ? caps_.rc : std::string();
}

// At the right margin the terminal's cursor is in a state of its own:
// where it holds the wrap, a new line still starts the next row.
void FrameWriter::note_cursor_after(int row, int column) {
  wrap_row_ = 0;
  if (column == size_.columns) {
    if (caps_.holds_wrap) wrap_row_ = row;
    at_row_ = at_column_ = 0;
  } else {
    at_column_ = column + 1;
  }
}

void FrameWriter::move_to(std::string& out, int row, int column, bool fill_gaps) {
  if (row == at_row_ && column == at_column_) return;
  out += shortest_move(row, column, fill_gaps);
  at_row_ = row;
  at_column_ = column;
  wrap_row_ = 0;
}

// The shortest way there: a cursor address, a column address, CR, CR LF,
// a few rows and columns on from the cursor, or, across a short gap on the
// row, the gap's own cells written again.
std::string FrameWriter::shortest_move(int row, int column, bool fill_gaps) const {
  ShortestMove move(newline_);
  if (column == 1) move.consider(line_start_move(row));
  if (fill_gaps && row == at_row_ && column > at_column_) move.consider(gap_cells(row, column));
  // Nothing else is as short as a new line: the others need not be worked out.
  if (move.size() > 0 && move.size() <= 2) return move.take();
  move.consider(restore_move(row, column));
  if (at_row_ > 0 && at_column_ > 0) move.consider(relative_move(row, column));
  if (row == at_row_) move.consider(caps_.column_address(column), true);
  move.consider(caps_.cursor_address(row, column), true);
  return move.take();
}

// From the known cursor: new lines down to the start of a row below and
// on along it, or up or down a column and along the row.
std::string FrameWriter::relative_move(int row, int column) const {
  constexpr int kMostNewLines = 4;
  ShortestMove move(newline_);
  if (row > at_row_ && row - at_row_ <= kMostNewLines) {
    std::string down;
    for (int r = at_row_; r < row; ++r) down += newline_;
    if (auto along = along_row(1, column)) move.consider(down + *along);
  }
  auto vertical = along_column(at_row_, row);
  auto horizontal = along_row(at_column_, column);
  if (vertical && horizontal) move.consider(*vertical + *horizontal);
  return move.take();
}

// Along the row from column `from` to `to`: empty where they are the same,
// nothing where the terminal has no way.
std::optional<std::string> FrameWriter::along_row(int from, int to) const {
  constexpr int kMostBackspaces = 4;
  if (from == to) return std::string();
  ShortestMove move(newline_);
  if (to == 1) move.consider("\r");
  int right = to - from;
  if (right == 1) move.consider(caps_.cuf1);
  if (right > 0) move.consider(caps_.columns_right(right));
  if (right < 0 && -right <= kMostBackspaces && !caps_.cub1.empty()) {
    std::string back;
    for (int i = 0; i < -right; ++i) back += caps_.cub1;
    move.consider(back);
  }
  if (right < 0) move.consider(caps_.columns_left(-right));
  move.consider(caps_.column_address(to));
  if (move.size() == 0) return std::nullopt;
  return move.take();
}

// Up or down the column from row `from` to `to`, as along_row.
std::optional<std::string> FrameWriter::along_column(int from, int to) const {
  if (from == to) return std::string();
  ShortestMove move(newline_);
  int down = to - from;
  // Reverse index scrolls only on the top row, which is never left upwards.
  if (down == -1) move.consider(caps_.ri);
  if (down == -1) move.consider(caps_.cuu1);
  // A line feed that the line discipline turns into CR LF leaves the column.
  bool feed_keeps_column = !(caps_.cud1 == "\n" && newline_ == "\n");
  if (down == 1 && feed_keeps_column) move.consider(caps_.cud1);
  move.consider(down > 0 ? caps_.rows_down(down) : caps_.rows_up(-down));
  move.consider(caps_.row_address(to));
  if (move.size() == 0) return std::nullopt;
  return move.take();
}

// To column 1 of `row`: CR on the cursor's row, a new line on the next one
// (also from a row whose wrap is held); empty from anywhere else.
std::string FrameWriter::line_start_move(int row) const {
  if (row == at_row_) return "\r";
  bool next_row = (at_row_ > 0 && row == at_row_ + 1) || (wrap_row_ > 0 && row == wrap_row_ + 1);
  return next_row ? std::string(newline_) : std::string();
}

// The cells from the terminal's cursor to `column` as they are shown, when
// they can be written again as they are: plain ASCII in the current pen.
std::string FrameWriter::gap_cells(int row, int column) const {
  constexpr int kLongestGap = 4;
  if (column - at_column_ > kLongestGap || in_line_drawing_ || !pen_) return {};
  std::string gap;
  for (int c = at_column_; c < column; ++c) {
    const Look& look = shown_at(row, c);
    bool same_pen = look.glyph == 0x20
                        ? pen_->bg == look.pen.bg && pen_->reverse == look.pen.reverse
                        : *pen_ == look.pen;
    if (!same_pen || look.glyph < 0x20 || look.glyph > 0x7E) return {};
    gap += static_cast<char>(look.glyph);
  }
  return gap;
}

// A cursor that shows stands on its cell. A hidden one (or one the
// terminal cannot hide) stands where the next key acts, for screen readers
// and braille displays, which follow it: on the first of the key's cells
// where the program names them, else on the cursor's cell. The end puts it
// back on the cursor's cell (back_to_cursor).
void FrameWriter::place_cursor(std::string& out, const CellGrid& view, const CursorView& cursor,
                               bool many_rows) {
  last_cursor_ = cursor;
  KeyCells cells = cursor_cells(cursor);
  move_to(out, cells.row, cells.first_column);
  if (look_ != cursor.look) set_look(out, cursor.look);
  if (many_rows && cursor.look == CursorLook::hidden && cursor.key_cells)
    ready_for_moves(out, view, cells);
}

// After a frame of more rows than a light-bar move (the box), the terminal
// is left in the pen of the row around the key's cells (the box's frame),
// the colours the highlighted entry takes once the bar leaves it: the first
// move then starts in the pen it draws in first, as every later one does.
// A few bytes more are nothing in the box.
void FrameWriter::ready_for_moves(std::string& out, const CellGrid& view, const KeyCells& cells) {
  for (int column = cells.first_column - 1; column >= 1; --column) {
    Look look = look_at(view, cells.row, column);
    if (look.glyph == 0x20) continue;
    set_pen(out, look.pen);
    return;
  }
}

KeyCells FrameWriter::cursor_cells(const CursorView& cursor) const {
  const auto& keys = cursor.key_cells;
  bool on_terminal = keys && keys->row >= 1 && keys->row <= size_.rows && keys->first_column >= 1 &&
                     keys->first_column <= size_.columns;
  if (cursor.look == CursorLook::hidden && on_terminal)
    return {keys->row, keys->first_column,
            std::clamp(keys->last_column, keys->first_column, size_.columns)};
  int row = std::clamp(cursor.row, 1, size_.rows);
  int column = std::clamp(cursor.column, 1, size_.columns);
  return {row, column, column};
}

// Once the program set a cursor style, every ending, a crash too, puts the
// user's back, even after the usual look did, since cnorm may carry a blink
// switch (xterm's ?12l) that only the style after it undoes.
void FrameWriter::set_look(std::string& out, CursorLook look) {
  look_ = look;
  saved_.reset();  // some terminals save the cursor's look with its place
  switch (look) {
    case CursorLook::hidden:
      out += caps_.civis;
      break;
    case CursorLook::underline:
      out += caps_.cnorm;
      if (users_cursor_) set_style(out, caps_.underline_cursor);
      break;
    case CursorLook::half_block:
      out += caps_.cnorm;
      if (users_cursor_) set_style(out, caps_.block_cursor);
      break;
    case CursorLook::usual:
      out += caps_.cnorm;
      if (style_changed_) out += *users_cursor_;
      break;
  }
}

void FrameWriter::set_style(std::string& out, const std::string& style) {
  out += style;
  style_changed_ |= !style.empty();
}

void FrameWriter::set_pen(std::string& out, Pen want) {
  if (pen_ == want) return;
  PenPieces pieces;
  if (!pen_ || must_switch_all_off(*pen_, want)) {
    if (caps_.sgr0.empty()) return;
    // Once the pen is known the character set is too, and after
    // leave_line_drawing it is the normal one: sgr0's switch to it is
    // left out.
    bool set_known = pen_.has_value();
    leave_line_drawing(out);
    pieces.add(set_known ? caps_.attributes_off : caps_.sgr0);
    pen_ = Pen{};
  }
  add_switches_on(pieces, caps_, *pen_, want);
  append_joined_sgr(out, pieces.view());
  pen_ = want;
}

// For a blank only the background and reverse video matter: the pen keeps
// whatever else it has where that saves a reset.
void FrameWriter::set_blank_pen(std::string& out, Pen blank) {
  if (shows_blank(blank)) return;
  if (pen_ && !(pen_->bg >= 0 && blank.bg < 0) && !(pen_->reverse && !blank.reverse)) {
    Pen kept = *pen_;
    kept.bg = blank.bg;
    kept.reverse = blank.reverse;
    set_pen(out, kept);
    return;
  }
  set_pen(out, blank);
}

// A control byte is never sent as itself: it is its glyph in the terminal's
// character set, or a stand-in, so no stored byte can act as a control
// sequence. Where the character set lacks a glyph, box shapes come from the
// terminal's line-drawing set (or ASCII), anything else is '?'.
void FrameWriter::put_glyph(std::string& out, std::uint8_t byte) {
  std::string_view shown = charset_.glyph_bytes(byte);
  if (!shown.empty()) {
    leave_line_drawing(out);
    out += shown;
    return;
  }
  if (auto shape = box_shape(byte)) {
    char drawn = caps_.line_drawing[static_cast<unsigned char>(*shape)];
    if (drawn != 0) {
      enter_line_drawing(out);
      out += drawn;
    } else {
      leave_line_drawing(out);
      out += ascii_shape(*shape);
    }
    return;
  }
  leave_line_drawing(out);
  out += cp437_glyph(byte) == 0x00A0 ? ' ' : '?';
}

void FrameWriter::enter_line_drawing(std::string& out) {
  if (in_line_drawing_) return;
  out += caps_.smacs;
  in_line_drawing_ = true;
}

void FrameWriter::leave_line_drawing(std::string& out) {
  if (!in_line_drawing_) return;
  out += caps_.rmacs;
  in_line_drawing_ = false;
}

}  // namespace vorna::platform
