#include "platform/terminal_display.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/signals.h"
#include "platform/terminal_view.h"

namespace vorna::platform {
namespace {

// Bytes typed and not yet read.
std::size_t input_waiting(int fd) {
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<std::size_t>(waiting);
}
// Ends any escape or control sequence in progress (VT100 CAN).
constexpr char kCancel = '\x18';
// No end of its own: a signal or room to write ends it.
constexpr auto kWaitForever = std::chrono::milliseconds(-1);

// The line discipline adds the CR itself where it maps NL to CR NL.
std::string_view newline_on(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) == 0 && (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR)) return "\n";
  return "\r\n";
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

TerminalDisplay::TerminalDisplay(int fd, const Terminfo& terminfo, TerminalOptions options)
    : fd_(fd),
      caps_(read_capabilities(terminfo, !options.no_colour)),
      charset_(terminal_charset(options.codeset, terminfo)),
      writer_(caps_, charset_, newline_on(fd)),
      pace_(fd),
      reads_answers_(options.reads_answers),
      answers_(!options.over_remote_login) {
  answers_.on_change([this] { take_answers(); });
  query_size();
}

void TerminalDisplay::query_size() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    writer_.resize({ws.ws_row, ws.ws_col});
    return;
  }
  int columns = caps_.description.number("cols");
  int rows = caps_.description.number("lines");
  writer_.resize({rows > 0 ? rows : kScreenRows, columns > 0 ? columns : kScreenColumns});
}

DisplayStart TerminalDisplay::start() {
  if (!started_) {
    started_ = true;
    bool asks = reads_answers_ && !(caps_.underline_cursor.empty() && caps_.block_cursor.empty());
    send(setup_sequence() + std::string(asks ? kAnswerQueries : ""));
    if (asks) {
      answers_.asked(std::chrono::steady_clock::now());
      answers_.waiting_when_asked(input_waiting(fd_));
    }
    note_handback_change();
  }
  return {1, 1, false};
}

void TerminalDisplay::present(const CellGrid& cells, const CursorView& cursor) {
  if (finished_ || dead_) return;
  if (std::exchange(size_unknown_, false)) query_size();
  TerminalSize size = writer_.size();
  noticed_cells_.reset();
  if (too_small(size)) {
    noticed_cells_ = cells;
    noticed_cursor_ = cursor;
  }
  int first_row = first_model_row(size, cells, cursor);
  CursorView on_terminal = cursor;
  on_terminal.row -= first_row - 1;
  if (on_terminal.key_cells) on_terminal.key_cells->row -= first_row - 1;
  std::string out = writer_.frame(compose_view(size, cells, first_row), on_terminal);
  // A cursor style set: a crash from now on puts the user's back too.
  if (writer_.style_changed() && !style_armed_) {
    style_armed_ = true;
    note_handback_change();
  }
  send(out);
}

void TerminalDisplay::bell() {
  if (!finished_) send(caps_.bel);
}

std::chrono::milliseconds TerminalDisplay::busy_for() const {
  return dead_ ? std::chrono::milliseconds(0) : pace_.busy_for(LinePace::Clock::now());
}

void TerminalDisplay::finish() noexcept {
  if (finished_) return;
  finished_ = true;
  std::string out = dead_ ? std::string() : without_size_notice() + writer_.back_to_cursor();
  out += reset_sequence();
  send(out);
  note_handback_change();
}

// Once the terminal told its style the PC's cursor looks can be set, since
// every end, a crash too, can put that style back; a crash waits for
// answers only while they are owed.
void TerminalDisplay::take_answers() {
  auto style = answers_.cursor_style();
  if (style && style != users_style_) {
    users_style_ = style;
    std::string sent = caps_.cursor_style(*style);
    if (!sent.empty()) writer_.set_users_cursor(std::move(sent));
  }
  note_handback_change();
}

std::string TerminalDisplay::without_size_notice() {
  if (!noticed_cells_) return {};
  return writer_.frame(compose_view(writer_.size(), *noticed_cells_, 1, false), noticed_cursor_);
}

// The state the shell expects, as one string; also what a crash sends.
std::string TerminalDisplay::reset_sequence() const {
  std::string out = writer_.given_back();
  if (started_) out += caps_.rmkx + caps_.alt_as_escape_off;
  return out;
}

// The keypad sends the strings terminfo lists for its keys; some terminals
// offer line drawing only after enacs has named the set; Alt keys as ESC +
// key.
std::string TerminalDisplay::setup_sequence() const {
  return caps_.smkx + (writer_.uses_line_drawing_set() ? caps_.enacs : std::string()) +
         caps_.alt_as_escape_on;
}

std::string TerminalDisplay::handback_bytes() const {
  return started_ && !finished_ ? reset_sequence() : std::string();
}

std::string TerminalDisplay::resume_bytes() const {
  return started_ && !finished_ ? setup_sequence() : std::string();
}

void TerminalDisplay::note_handback_change() {
  if (handback_changed_) handback_changed_();
}

// The terminal stopped taking output while the program ends: what it has
// not yet been sent is dropped, which makes room for the end's own bytes.
// CAN first then, so a sequence cut short swallows none of them.
void TerminalDisplay::drop_queued_output() {
  tcflush(fd_, TCOFLUSH);
  dropped_ = true;
}

// One write per frame; a signal or a full buffer only delays it, until the
// program is ending: then what cannot be written at once is dropped. A
// terminal that is gone (hang-up) gets nothing more.
void TerminalDisplay::send(std::string_view bytes) {
  std::string cancelled;
  if (std::exchange(dropped_, false)) {
    cancelled = std::string(1, kCancel) + std::string(bytes);
    bytes = cancelled;
  }
  while (!bytes.empty() && !dead_) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (giving_way()) {
        drop_queued_output();
        return;
      }
      if (errno == EAGAIN) wait_for_room(fd_, kWaitForever);
      continue;
    }
    if (n <= 0) {
      dead_ = true;
      return;
    }
    bytes_sent_ += static_cast<std::size_t>(n);
    pace_.sent(static_cast<std::size_t>(n), LinePace::Clock::now());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vorna::platform
