#include "platform/terminal_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "platform/cp437.h"
#include "platform/locale_codeset.h"
#include "platform/signals.h"

namespace vorna::platform {
namespace {

// PC colour n (0-7) is ANSI colour kAnsiOfPc[n]: the PC puts blue in bit 0,
// ANSI puts red there.
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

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

// How bright each PC colour looks (luma of the PC palette): a terminal
// without colours shows a cell in reverse video where its background is the
// brighter colour, as the banner, the box and the light bar are.
constexpr std::array<int, 16> kPcBrightness{0,  19,  100, 119, 51,  70,  101, 170,
                                            85, 105, 185, 205, 136, 156, 236, 255};

// The smallest terminal that shows the whole screen, with row 1 or row 25
// left out.
constexpr int kLeastRows = kScreenRows - 1;

// DECRQSS for DECSCUSR: the terminal's cursor style now. One that knows it
// answers ESC P 1 $ r Ps SP q ESC \; others answer ESC P 0 $ r ESC \ or
// nothing. The device attributes request after it is answered by every
// terminal, and last: its answer says no other is to come.
constexpr std::string_view kCursorStyleQuery = "\033P$q q\033\\\033[c";
constexpr std::string_view kCursorStyleAnswer = "\033P1$r";
constexpr std::string_view kStringEnd = "\033\\";
constexpr std::string_view kAttributesAnswer = "\033[?";
// How long after the query the end waits at most for the answers.
constexpr auto kReplyWait = std::chrono::milliseconds(200);

// Row `row` of two grids holds the same cells.
bool same_row(const CellGrid& a, const CellGrid& b, int row) {
  auto first = static_cast<std::ptrdiff_t>(row - 1) * kScreenColumns;
  return std::equal(a.begin() + first, a.begin() + first + kScreenColumns, b.begin() + first);
}

// Glyphs that show nothing on a blank background.
bool shows_nothing(std::uint8_t glyph) { return glyph == 0x20 || glyph == 0x00 || glyph == 0xFF; }

// Attribute sequences of the form ESC [ params m join into one: the colours,
// bold and the reset go out as one sequence. Anything else a capability
// carries (a character set switch) goes first. A capability of another form
// keeps the pieces apart.
void append_joined_sgr(std::string& out, std::span<const std::string_view> pieces) {
  std::string others;
  std::string params;
  int joined = 0;
  for (std::string_view piece : pieces) {
    auto start = piece.find("\033[");
    auto end = start == std::string_view::npos ? start : piece.find('m', start);
    bool plain = end != std::string_view::npos &&
                 std::all_of(piece.begin() + static_cast<std::ptrdiff_t>(start + 2),
                             piece.begin() + static_cast<std::ptrdiff_t>(end),
                             [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
    if (!plain || piece.find("\033[", end) != std::string_view::npos) {
      for (std::string_view p : pieces) out += p;
      return;
    }
    others += piece.substr(0, start);
    others += piece.substr(end + 1);
    if (joined++ > 0) params += ';';
    std::string_view own = piece.substr(start + 2, end - start - 2);
    if (own.empty())
      params += '0';
    else
      params += own;
  }
  out += others;
  if (joined == 0) return;
  out.append("\033[").append(params).append(1, 'm');
}

// Terminals that take xterm's private modes beyond the VT100's.
bool xterm_like(const Terminfo& t) { return t.is_builtin() || t.name().starts_with("xterm"); }

// A description whose line-drawing set is code page 437's own box bytes
// (the PC-ANSI ones: ansi, pcansi, ansi.sys, the BSD console) is of a
// terminal that shows code page 437 itself.
bool draws_lines_in_cp437(std::string_view acsc) {
  bool vertical = false;
  bool horizontal = false;
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    vertical |= acsc[i] == 'x' && acsc[i + 1] == '\xB3';
    horizontal |= acsc[i] == 'q' && acsc[i + 1] == '\xC4';
  }
  return vertical && horizontal;
}

Charset terminal_charset(const char* codeset, const Terminfo& terminfo) {
  if (draws_lines_in_cp437(terminfo.text("acsc"))) return Charset::cp437();
  return Charset::for_codeset(codeset != nullptr ? codeset : locale_codeset());
}

}  // namespace

std::unique_ptr<TerminalDisplay> TerminalDisplay::open(int fd, TerminalOptions options) {
  auto terminfo = Terminfo::describe(options.term_type, fd);
  if (!terminfo) return nullptr;
  return open(fd, *terminfo, options);
}

std::unique_ptr<TerminalDisplay> TerminalDisplay::open(int fd, const Terminfo& terminfo,
                                                       TerminalOptions options) {
  if (!terminfo.can_place_cursor()) return nullptr;
  return std::unique_ptr<TerminalDisplay>(new TerminalDisplay(fd, terminfo, options));
}

TerminalDisplay::TerminalDisplay(int fd, Terminfo terminfo, TerminalOptions options)
    : fd_(fd),
      terminfo_(std::move(terminfo)),
      caps_(read_capabilities(terminfo_)),
      charset_(terminal_charset(options.codeset, terminfo_)),
      line_drawing_fallback_(charset_.kind() == Charset::Kind::other),
      reads_replies_(options.reads_replies),
      users_cursor_(caps_.default_cursor) {
  for (std::size_t attribute = 0; attribute < pens_.size(); ++attribute)
    pens_[attribute] = pen_for(static_cast<std::uint8_t>(attribute));
  query_size();
  // The line discipline adds the CR itself where it maps NL to CR NL.
  termios modes{};
  if (tcgetattr(fd_, &modes) == 0 && (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR))
    newline_ = "\n";
}

TerminalDisplay::Capabilities TerminalDisplay::read_capabilities(const Terminfo& t) {
  Capabilities caps;
  caps.sgr0 = t.text("sgr0");
  caps.bold = t.text("bold");
  caps.blink = t.text("blink");
  caps.reverse = t.text("rev");
  caps.civis = t.text("civis");
  caps.cnorm = t.text("cnorm");
  // xterm-mono and its kin leave out what every xterm has had for decades.
  if (xterm_like(t) && caps.civis.empty()) caps.civis = "\033[?25l";
  if (xterm_like(t) && caps.cnorm.empty()) caps.cnorm = "\033[?25h";
  if (xterm_like(t)) {
    caps.alt_as_escape_on = "\033[?1036s\033[?1036h";
    caps.alt_as_escape_off = "\033[?1036l\033[?1036r";
  }
  caps.smkx = t.text("smkx");
  caps.rmkx = t.text("rmkx");
  caps.bel = t.text("bel");
  if (caps.bel.empty()) caps.bel.push_back('\a');
  caps.clear = t.text("clear");
  caps.erase_line = t.text("el");
  caps.erases_in_colour = t.flag("bce");
  caps.enacs = t.text("enacs");
  caps.smacs = t.text("smacs");
  caps.rmacs = t.text("rmacs");
  caps.smam = t.text("smam");
  caps.rmam = t.text("rmam");
  caps.underline_cursor = t.format("Ss", 4);
  caps.block_cursor = t.format("Ss", 2);
  caps.default_cursor = t.format("Ss", 0);
  caps.wraps_at_margin = t.flag("am");
  caps.holds_wrap = t.flag("xenl");

  int colours = t.number("colors");
  bool has_colour = !t.text("setaf").empty() && !t.text("setab").empty() && !caps.sgr0.empty();
  if (has_colour && colours >= 16)
    caps.depth = ColourDepth::sixteen;
  else if (has_colour && colours >= 8)
    caps.depth = ColourDepth::eight;
  if (caps.depth != ColourDepth::none) {
    const std::size_t foregrounds = caps.depth == ColourDepth::sixteen ? 16 : 8;
    for (std::size_t n = 0; n < foregrounds; ++n)
      caps.setaf[n] = t.format("setaf", static_cast<int>(n));
    for (std::size_t n = 0; n < caps.setab.size(); ++n)
      caps.setab[n] = t.format("setab", static_cast<int>(n));
  }

  // acsc lists pairs: the VT100 character, then what this terminal sends for it.
  if (!caps.smacs.empty()) {
    std::string pairs = t.text("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      auto vt100 = static_cast<unsigned char>(pairs[i]);
      if (vt100 < caps.line_drawing.size()) caps.line_drawing[vt100] = pairs[i + 1];
    }
  }
  return caps;
}

void TerminalDisplay::query_size() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
    return;
  }
  int columns = terminfo_.number("cols");
  int rows = terminfo_.number("lines");
  columns_ = columns > 0 ? columns : kScreenColumns;
  rows_ = rows > 0 ? rows : kScreenRows;
}

DisplayStart TerminalDisplay::start() {
  if (!started_) {
    started_ = true;
    // The keypad then sends the strings terminfo lists for its keys.
    // Some terminals offer line drawing only after enacs has named the set.
    std::string setup = caps_.smkx + (line_drawing_fallback_ ? caps_.enacs : std::string()) +
                        caps_.alt_as_escape_on;
    bool asks = reads_replies_ && !(caps_.underline_cursor.empty() && caps_.block_cursor.empty());
    send(setup + std::string(asks ? kCursorStyleQuery : ""));
    if (asks) reply_due_ = std::chrono::steady_clock::now() + kReplyWait;
    arm_crash_restore_output(fd_, reset_sequence());
    arm_resume_output(fd_, setup);  // sent again when continued after a stop
  }
  return {1, 1, false};
}

void TerminalDisplay::present(const CellGrid& cells, const CursorView& cursor) {
  if (finished_ || dead_) return;
  if (take_resize_signal()) {
    query_size();
    shown_valid_ = false;
    look_.reset();  // after a stop the shell had the cursor
  }
  std::string out;
  first_row_ = first_model_row(cells, cursor);
  CellGrid view = compose_view(cells);
  if (!shown_valid_) begin_full_redraw(out, view);
  draw_cells(out, view);
  // Between frames the terminal is always in its normal character set.
  leave_line_drawing(out);
  CursorView on_terminal = cursor;
  on_terminal.row -= first_row_ - 1;
  place_cursor(out, on_terminal);
  send(out);
}

bool TerminalDisplay::too_small() const { return rows_ < kLeastRows || columns_ < kScreenColumns; }

// A 24-row terminal shows rows 1 to 24, or rows 2 to 25 while row 25 shows
// something (the label line, a word written there, the cursor): the screen
// then looks scrolled by one row, every row keeps its neighbours, and the
// row being typed on is never covered.
int TerminalDisplay::first_model_row(const CellGrid& cells, const CursorView& cursor) const {
  if (rows_ != kLeastRows || too_small()) return 1;
  bool used = cursor.row == kScreenRows && cursor.look != CursorLook::hidden;
  for (int column = 1; column <= kScreenColumns && !used; ++column)
    used = !shows_nothing(cell_at(cells, kScreenRows, column).glyph);
  return used ? 2 : 1;
}

// What the terminal is to show, in its own rows: the model's rows from
// first_row_, and on a terminal too small for the screen a notice of the
// size needed over the last row that fits.
CellGrid TerminalDisplay::compose_view(const CellGrid& cells) const {
  CellGrid view;
  int shown_rows = std::min(rows_, kScreenRows - first_row_ + 1);
  for (int row = 1; row <= shown_rows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      cell_at(view, row, column) = cell_at(cells, row + first_row_ - 1, column);
  if (!too_small()) return view;
  std::string notice = " vorna needs " + std::to_string(kScreenColumns) + " x " +
                       std::to_string(kLeastRows) + ", has " + std::to_string(columns_) + " x " +
                       std::to_string(rows_) + " ";
  int row = std::min(rows_, kScreenRows);
  for (int column = 1; column <= std::min(columns_, kScreenColumns); ++column) {
    auto index = static_cast<std::size_t>(column - 1);
    std::uint8_t glyph = index < notice.size() ? static_cast<std::uint8_t>(notice[index]) : 0x20;
    cell_at(view, row, column) = {glyph, 0x70};
  }
  return view;
}

void TerminalDisplay::bell() {
  if (!finished_) send(caps_.bel);
}

void TerminalDisplay::finish() noexcept {
  if (finished_) return;
  finished_ = true;
  std::string out;
  if (last_cursor_ && !dead_)
    move_to(out, std::clamp(last_cursor_->row, 1, rows_),
            std::clamp(last_cursor_->column, 1, columns_));
  out += reset_sequence();
  send(out);
  arm_crash_restore_output(fd_, {});
}

void TerminalDisplay::take_reply(std::string_view reply) {
  if (!reply_due_) return;
  if (reply.starts_with(kAttributesAnswer) && reply.ends_with('c')) reply_due_.reset();
  if (!reply.starts_with(kCursorStyleAnswer) || !reply.ends_with(kStringEnd)) return;
  std::string_view style = reply.substr(kCursorStyleAnswer.size());
  style.remove_suffix(kStringEnd.size());
  if (!style.ends_with(" q")) return;
  style.remove_suffix(2);
  bool number =
      !style.empty() && style.size() <= 2 &&
      std::all_of(style.begin(), style.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number) return;  // no style known: DECSCUSR 0 stays
  std::string sent = terminfo_.format("Ss", std::stoi(std::string(style)));
  if (sent.empty()) return;
  users_cursor_ = std::move(sent);
  if (!finished_) arm_crash_restore_output(fd_, reset_sequence());
}

// The state the shell expects, as one string; also what a crash sends.
std::string TerminalDisplay::reset_sequence() const {
  std::string out;
  if (line_drawing_fallback_) out += caps_.rmacs;
  out += caps_.sgr0;
  out += caps_.cnorm;
  if (style_changed_) out += users_cursor_;
  if (started_) out += caps_.rmkx + caps_.alt_as_escape_off;
  return out;
}

// The PC's mode switch blanks the display; so does the first present here,
// and a resize, after which nothing the terminal shows can be trusted. A
// terminal that erases in the current colour (bce) and is no larger than
// the screen is cleared in the screen's commonest background; a larger one
// keeps its own colours outside the screen.
void TerminalDisplay::begin_full_redraw(std::string& out, const CellGrid& view) {
  leave_line_drawing(out);
  std::array<std::string_view, 2> reset{caps_.sgr0};
  std::size_t pieces = 1;
  pen_ = Pen{};
  if (caps_.sgr0.empty()) pen_.reset();
  Look cleared{0x20, Pen{}};
  if (caps_.erases_in_colour && pen_ && columns_ <= kScreenColumns && rows_ <= kScreenRows) {
    cleared.pen.bg = commonest_background(view);
    if (cleared.pen.bg >= 0)
      reset[pieces++] = caps_.setab[static_cast<std::size_t>(cleared.pen.bg)];
    pen_->bg = cleared.pen.bg;
  }
  append_joined_sgr(out, std::span(reset).first(pieces));
  out += caps_.clear;
  // Without clear nothing shown is known: every cell differs from this.
  if (caps_.clear.empty()) cleared = Look{0x00, Pen{.fg = -2}};
  shown_.fill(cleared);
  drawn_.reset();
  // clear also homes the cursor, but a move costs little and trusts less.
  at_row_ = at_column_ = 0;
  wrap_row_ = 0;
  shown_valid_ = true;
}

int TerminalDisplay::commonest_background(const CellGrid& view) const {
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
TerminalDisplay::Look TerminalDisplay::look_at(const CellGrid& view, int row, int column) const {
  Cell cell = cell_at(view, row, column);
  Look look{cell.glyph, pens_[cell.attribute]};
  if (cell.glyph == 0x20 || cell.glyph == 0x00) {
    look.glyph = 0x20;
    look.pen.fg = -1;
    look.pen.bold = look.pen.blink = false;
  }
  return look;
}

TerminalDisplay::Look& TerminalDisplay::shown_at(int row, int column) {
  return shown_[cell_index(row, column)];
}

void TerminalDisplay::draw_cells(std::string& out, const CellGrid& view) {
  int rows = std::min(rows_, kScreenRows);
  int columns = std::min(columns_, kScreenColumns);
  for (int row = 1; row <= rows; ++row) {
    if (drawn_ && same_row(*drawn_, view, row)) continue;
    for (int column = 1; column <= columns;) {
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
        // The blank's foreground is free: take the one the next cell drawn needs.
        auto next = next_drawn_pen(view, row, column);
        if (next && next->bg == want.pen.bg && next->reverse == want.pen.reverse)
          set_pen(out, *next);
        else
          set_blank_pen(out, want.pen);
      }
      draw_cell(out, row, column, cell_at(view, row, column).glyph, want);
      ++column;
    }
  }
  drawn_ = view;
}

// Erases the run of like blanks from `column` where that is shorter than
// writing them: to the end of the row where the row ends at the screen's
// edge, else the count of cells. Answers the next column to look at, or 0
// when the blanks are better written.
int TerminalDisplay::erase_blanks(std::string& out, const CellGrid& view, int row, int column) {
  Look blank = look_at(view, row, column);
  bool erasable =
      blank.glyph == 0x20 && !blank.pen.reverse && (blank.pen.bg < 0 || caps_.erases_in_colour);
  if (!erasable || !pen_) return 0;
  int columns = std::min(columns_, kScreenColumns);
  int end = column;
  int last_changed = column;
  while (end < columns && look_at(view, row, end + 1) == blank) {
    ++end;
    if (!(shown_at(row, end) == blank)) last_changed = end;
  }
  bool to_edge = end == columns && columns_ <= kScreenColumns && !caps_.erase_line.empty();
  std::string erase =
      to_edge ? caps_.erase_line : terminfo_.format("ech", last_changed - column + 1);
  int through = to_edge ? columns : last_changed;
  if (erase.empty() || static_cast<int>(erase.size()) >= last_changed - column + 1) return 0;
  move_to(out, row, column, true);
  set_blank_pen(out, blank.pen);
  out += erase;
  for (int c = column; c <= through; ++c) shown_at(row, c) = blank;
  return through + 1;
}

// The pen of the first glyph after `column` on the row that this frame
// draws; nothing when a glyph that stays comes first.
std::optional<TerminalDisplay::Pen> TerminalDisplay::next_drawn_pen(const CellGrid& view, int row,
                                                                    int column) {
  int columns = std::min(columns_, kScreenColumns);
  for (int c = column + 1; c <= columns; ++c) {
    Look look = look_at(view, row, c);
    if (look.glyph == 0x20) continue;
    if (shown_at(row, c) == look) return std::nullopt;
    return look.pen;
  }
  return std::nullopt;
}

// The terminal's pen already shows a blank of this look.
bool TerminalDisplay::shows_blank(Pen blank) const {
  return pen_ && pen_->bg == blank.bg && pen_->reverse == blank.reverse;
}

void TerminalDisplay::draw_cell(std::string& out, int row, int column, std::uint8_t glyph,
                                const Look& look) {
  // Writing the bottom-right cell of a terminal that wraps at once would
  // scroll the whole screen; switch the wrap off for it, or leave it out.
  bool corner = row == rows_ && column == columns_ && caps_.wraps_at_margin && !caps_.holds_wrap;
  if (corner && caps_.rmam.empty()) return;
  move_to(out, row, column, true);
  if (look.glyph == 0x20)
    set_blank_pen(out, look.pen);
  else
    set_pen(out, look.pen);
  if (corner) out += caps_.rmam;
  put_glyph(out, glyph);
  if (corner) out += caps_.smam;
  shown_at(row, column) = look;
  wrap_row_ = 0;
  // At the right margin the terminal's cursor is in a state of its own:
  // where it holds the wrap, a new line still starts the next row.
  if (column == columns_) {
    if (caps_.holds_wrap) wrap_row_ = row;
    at_row_ = at_column_ = 0;
  } else {
    at_column_ = column + 1;
  }
}

// The shortest way there: a cursor address, a column address, CR, CR LF,
// or, across a short gap on the row, the gap's own cells written again.
void TerminalDisplay::move_to(std::string& out, int row, int column, bool fill_gaps) {
  if (row == at_row_ && column == at_column_) return;
  std::string move;
  // On a tie the address wins, then the column address, then the first found.
  auto consider = [&move](std::string other, bool wins_ties = false) {
    bool shorter =
        move.empty() || other.size() < move.size() || (wins_ties && other.size() == move.size());
    if (!other.empty() && shorter) move = std::move(other);
  };
  if (column == 1 && row == at_row_) consider("\r");
  bool next_row = (at_row_ > 0 && row == at_row_ + 1) || (wrap_row_ > 0 && row == wrap_row_ + 1);
  if (column == 1 && next_row) consider(std::string(newline_));
  if (fill_gaps && row == at_row_ && column > at_column_) consider(gap_cells(row, column));
  // Nothing is shorter than one byte: the addresses need not be worked out.
  if (move.size() != 1) {
    if (row == at_row_) consider(terminfo_.format("hpa", column - 1), true);
    consider(terminfo_.format("cup", row - 1, column - 1), true);
  }
  out += move;
  at_row_ = row;
  at_column_ = column;
  wrap_row_ = 0;
}

// The cells from the terminal's cursor to `column` as they are shown, when
// they can be written again as they are: plain ASCII in the current pen.
std::string TerminalDisplay::gap_cells(int row, int column) {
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

void TerminalDisplay::place_cursor(std::string& out, const CursorView& cursor) {
  last_cursor_ = cursor;
  move_to(out, std::clamp(cursor.row, 1, rows_), std::clamp(cursor.column, 1, columns_));
  if (look_ != cursor.look) set_look(out, cursor.look);
}

void TerminalDisplay::set_look(std::string& out, CursorLook look) {
  look_ = look;
  switch (look) {
    case CursorLook::hidden:
      out += caps_.civis;
      break;
    case CursorLook::underline:
      out += caps_.cnorm + caps_.underline_cursor;
      if (!caps_.underline_cursor.empty()) note_style_change();
      break;
    case CursorLook::half_block:
      out += caps_.cnorm + caps_.block_cursor;
      if (!caps_.block_cursor.empty()) note_style_change();
      break;
    case CursorLook::usual:
      out += caps_.cnorm;
      if (style_changed_) out += users_cursor_;
      break;
  }
}

// The program set a cursor style: every ending, a crash too, puts the user's
// back, even after the usual look did, since cnorm may carry a blink switch
// (xterm's ?12l) that only the style after it undoes.
void TerminalDisplay::note_style_change() {
  if (style_changed_) return;
  style_changed_ = true;
  arm_crash_restore_output(fd_, reset_sequence());
}

TerminalDisplay::Pen TerminalDisplay::pen_for(std::uint8_t attribute) const {
  const std::size_t fg = attribute & 0x0Fu;
  const std::size_t bg = (attribute >> 4) & 0x07u;
  Pen pen;
  pen.blink = (attribute & 0x80) != 0 && !caps_.blink.empty();
  if (caps_.depth == ColourDepth::none) {
    pen.reverse = kPcBrightness[bg] > kPcBrightness[fg] && !caps_.reverse.empty();
    pen.bold = fg >= 8 && !caps_.bold.empty();
    return pen;
  }
  pen.bg = kAnsiOfPc[bg];
  int ansi = kAnsiOfPc[fg & 0x07u];
  if (caps_.depth == ColourDepth::sixteen) {
    pen.fg = ansi + (fg >= 8 ? 8 : 0);
  } else {
    pen.fg = ansi;
    pen.bold = fg >= 8 && !caps_.bold.empty();
  }
  return pen;
}

void TerminalDisplay::set_pen(std::string& out, Pen want) {
  if (pen_ == want) return;
  std::array<std::string_view, 6> pieces;
  std::size_t count = 0;
  // Bold, blink, reverse and a colour can only be switched off by switching
  // everything off.
  if (!pen_ || (pen_->bold && !want.bold) || (pen_->blink && !want.blink) ||
      (pen_->reverse && !want.reverse) || (pen_->fg >= 0 && want.fg < 0) ||
      (pen_->bg >= 0 && want.bg < 0)) {
    if (caps_.sgr0.empty()) return;
    leave_line_drawing(out);
    pieces[count++] = caps_.sgr0;
    pen_ = Pen{};
  }
  if (want.bold && !pen_->bold) pieces[count++] = caps_.bold;
  if (want.blink && !pen_->blink) pieces[count++] = caps_.blink;
  if (want.reverse && !pen_->reverse) pieces[count++] = caps_.reverse;
  if (want.fg != pen_->fg && want.fg >= 0)
    pieces[count++] = caps_.setaf[static_cast<std::size_t>(want.fg)];
  if (want.bg != pen_->bg && want.bg >= 0)
    pieces[count++] = caps_.setab[static_cast<std::size_t>(want.bg)];
  append_joined_sgr(out, std::span(pieces).first(count));
  pen_ = want;
}

// For a blank only the background and reverse video matter: the pen keeps
// whatever else it has where that saves a reset.
void TerminalDisplay::set_blank_pen(std::string& out, Pen blank) {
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
void TerminalDisplay::put_glyph(std::string& out, std::uint8_t byte) {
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

void TerminalDisplay::enter_line_drawing(std::string& out) {
  if (in_line_drawing_) return;
  out += caps_.smacs;
  in_line_drawing_ = true;
}

void TerminalDisplay::leave_line_drawing(std::string& out) {
  if (!in_line_drawing_) return;
  out += caps_.rmacs;
  in_line_drawing_ = false;
}

// One write per frame; a signal or a full buffer only delays it. A terminal
// that is gone (hang-up) gets nothing more.
void TerminalDisplay::send(std::string_view bytes) {
  while (!bytes.empty() && !dead_) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pfd{fd_, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    if (n <= 0) {
      dead_ = true;
      return;
    }
    bytes_sent_ += static_cast<std::size_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vorna::platform
