// The terminal display in-process on a pseudo-terminal: what it sends, read
// back through the terminal emulator, and how many bytes it took.
#include "platform/terminal_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "e2e/child_terminal.h"
#include "e2e/emulator_screens.h"
#include "e2e/pty_harness.h"
#include "e2e/terminal_emulator.h"
#include "platform/cp437.h"
#include "platform/terminal_key_source.h"

namespace vorna::e2e {
namespace {

using platform::Cell;
using platform::CellGrid;
using platform::CursorLook;
using platform::CursorView;

// A display on a fresh pty; a reader thread keeps the master drained so a
// full frame never blocks the display's write.
class DisplayOnPty {
 public:
  DisplayOnPty(const char* term, int rows = 25, int columns = 80, const char* codeset = "UTF-8",
               bool reads_answers = false)
      : emulator_(rows, columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("pty");
    // Output untouched by the line discipline, so the bytes read are the
    // bytes sent.
    termios modes{};
    tcgetattr(slave_, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave_, TCSANOW, &modes);
    display_ = platform::TerminalDisplay::open(
        slave_, {.term_type = term, .codeset = codeset, .reads_answers = reads_answers});
    reader_ = std::thread([this] { read_master(); });
    if (display_) display_->start();
    settle();
  }
  ~DisplayOnPty() {
    display_.reset();
    close(slave_);
    reader_.join();
    close(master_);
  }

  platform::TerminalDisplay* display() { return display_.get(); }
  const TerminalEmulator& screen() {
    settle();
    return emulator_;
  }

  // Presents and answers how many bytes it took.
  std::size_t present(const CellGrid& cells, CursorView cursor = {}) {
    auto before = display_->bytes_sent();
    display_->present(cells, cursor);
    settle();
    return display_->bytes_sent() - before;
  }

  // Everything the display sent so far, as raw bytes.
  std::string output() {
    settle();
    std::lock_guard lock(mutex_);
    return raw_;
  }

  void set_default_background(int red, int green, int blue) {
    std::lock_guard lock(mutex_);
    emulator_.set_default_background(red, green, blue);
  }

  void resize(int rows, int columns) {
    settle();
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
    std::lock_guard lock(mutex_);
    emulator_.resize(rows, columns);
  }

 private:
  // Waits until the emulator has seen every byte the display wrote.
  void settle() {
    if (!display_) return;
    for (int tries = 0; tries < 400; ++tries) {
      {
        std::lock_guard lock(mutex_);
        if (raw_.size() >= display_->bytes_sent()) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the display's bytes did not arrive";
  }

  void read_master() {
    char buffer[4096];
    for (;;) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 200) < 0) return;
      if ((pfd.revents & (POLLHUP | POLLERR)) && !(pfd.revents & POLLIN)) return;
      if (!(pfd.revents & POLLIN)) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      raw_.append(buffer, static_cast<std::size_t>(n));
      emulator_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<platform::TerminalDisplay> display_;
  TerminalEmulator emulator_;
  std::mutex mutex_;
  std::string raw_;
  std::thread reader_;
};

// Every cell a letter that tells its row and column apart from its neighbours'.
CellGrid lettered_grid() {
  CellGrid cells;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      platform::cell_at(cells, row, column) = {
          static_cast<std::uint8_t>('A' + (row * 7 + column) % 26), 0x07};
  return cells;
}

// Screens shaped like the program's own: a banner, an instruction and a
// prompt; a preview with its rules and the menu box; the bar moved down.
CellGrid start_frame() {
  auto cells = blank_grid();
  fill(cells, 1, 1, "\xDA" + std::string(77, '\xC4') + "\xBF", 0x71);
  fill(cells, 2, 1, "\xB3               VORNA v1.0" + std::string(50, ' ') + "\xB3", 0x71);
  fill(cells, 3, 1, "\xC0" + std::string(77, '\xC4') + "\xD9", 0x71);
  fill(cells, 4, 1, "Enter your Message below, do NOT exceed maximum line length", 0x05);
  fill(cells, 6, 1, "1-> ", 0x03);
  return cells;
}

CellGrid preview_frame(int bar_row = 7) {
  auto cells = blank_grid();
  fill(cells, 1, 1, std::string(30, '\xC4') + "\xB4Proposed Message\xC3" + std::string(28, '\xC4'),
       0x09);
  fill(cells, 2, 1, "Hello", 0x03);
  fill(cells, 3, 1, "World", 0x03);
  fill(cells, 4, 1, std::string(76, '\xC4'), 0x08);
  fill(cells, 6, 28, "\xC9" + std::string(23, '\xCD') + "\xBB", 0x71);
  for (int row = 7; row <= 10; ++row) fill(cells, row, 28, "\xBA    Send to Node 1     \xBA", 0x71);
  fill(cells, bar_row, 29, "    Send to Node 1     ", 0x1F);
  fill(cells, 11, 28, "\xC8" + std::string(23, '\xCD') + "\xBC", 0x71);
  fill(cells, 12, 70, std::string("\x8C") + "blink", 0x8C);
  return cells;
}

// The terminal's rows 1 to `rows` and columns 1 to `columns` show the
// glyphs of `cells` from the model's row `first` on.
testing::AssertionResult shows_glyphs(const TerminalEmulator& screen, const CellGrid& cells,
                                      int rows, int columns, int first = 1) {
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= columns; ++column)
      if (screen.cell(row, column).glyph !=
          shown_glyph(platform::cell_at(cells, row + first - 1, column).glyph))
        return testing::AssertionFailure() << row << "," << column;
  return testing::AssertionSuccess();
}

// Random frames that keep changing runs of cells: blanks of several
// backgrounds, glyphs, blinking cells; each frame must show exactly.
void present_random_frames(DisplayOnPty& pty, CellGrid& cells, bool sixteen, unsigned seed) {
  std::mt19937 random(seed);
  constexpr std::uint8_t kAttributes[] = {0x07, 0x70, 0x17, 0x1F, 0x71, 0x8C, 0x05, 0x40, 0x4E};
  constexpr std::uint8_t kGlyphs[] = {' ', ' ', ' ', 0x00, 'a', 'Z', 0xC4, 0xBA, 0xDB, '.'};
  for (int frame = 0; frame < 40; ++frame) {
    for (int run = 0; run < 6; ++run) {
      int row = static_cast<int>(random() % 25) + 1;
      int first = static_cast<int>(random() % 80) + 1;
      int length = static_cast<int>(random() % 30) + 1;
      auto attribute = kAttributes[random() % std::size(kAttributes)];
      auto glyph = kGlyphs[random() % std::size(kGlyphs)];
      for (int column = first; column <= std::min(80, first + length - 1); ++column)
        platform::cell_at(cells, row, column) = {glyph, attribute};
    }
    pty.present(cells, {static_cast<int>(random() % 25) + 1, 1, CursorLook::underline});
    ASSERT_TRUE(shows_exactly(pty.screen(), cells, sixteen)) << "frame " << frame;
  }
}

// With bce (xterm) and without (tmux): the first frame, the preview, a
// light-bar move and frames of random changes, each exactly the model.
TEST(TerminalDisplay, ShowsExactlyTheModelAfterEveryFrame) {
  for (const char* term : {"xterm-256color", "tmux-256color", "xterm", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    bool sixteen = std::string_view(term) != "xterm";
    DisplayOnPty pty(term);
    for (const auto& frame :
         {start_frame(), preview_frame(7), preview_frame(8), preview_frame(7)}) {
      pty.present(frame, {7, 29, CursorLook::hidden});
      ASSERT_TRUE(shows_exactly(pty.screen(), frame, sixteen));
    }
    auto cells = preview_frame();
    present_random_frames(pty, cells, sixteen, 7);
    if (std::string_view(term) == "tmux-256color") {
      EXPECT_EQ(pty.output().find("\x1b[K"), std::string::npos) << "no erase without bce";
    }
  }
}

// A terminal larger than the screen, with a light default background: the
// screen's black stays black, the rest keeps the terminal's own colour.
TEST(TerminalDisplay, KeepsTheTerminalsOwnColoursOutsideTheScreen) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    DisplayOnPty pty(term, 30, 100);
    pty.set_default_background(255, 255, 224);
    for (const auto& frame : {start_frame(), preview_frame(7), preview_frame(8)}) {
      pty.present(frame, {7, 29, CursorLook::hidden});
      ASSERT_TRUE(shows_exactly(pty.screen(), frame));
    }
    auto cells = preview_frame();
    present_random_frames(pty, cells, true, 11);
  }
}

TEST(TerminalDisplay, SendsOnlyWhatChanged) {
  DisplayOnPty pty("xterm-256color");
  auto cells = lettered_grid();
  EXPECT_GT(pty.present(cells), 2000u) << "the first frame draws every cell";
  EXPECT_EQ(pty.present(cells), 0u) << "an unchanged model sends nothing";

  platform::cell_at(cells, 10, 40) = {'#', 0x07};
  auto glyph_only = pty.present(cells);
  EXPECT_GT(glyph_only, 0u);
  EXPECT_LE(glyph_only, 20u);  // a move there, the glyph, the move back
  EXPECT_EQ(pty.screen().cell(10, 40).glyph, U'#');

  platform::cell_at(cells, 10, 41) = {'#', 0x1E};
  auto with_colour = pty.present(cells);
  EXPECT_LE(with_colour, 40u);
  EXPECT_EQ(pty.screen().cell(10, 41).fg_pc(), 14);
  EXPECT_EQ(pty.screen().cell(10, 41).bg_pc(), 1);
  EXPECT_EQ(pty.present(cells), 0u);

  // Only the cursor moves: a move and nothing else; the same look twice
  // sends it once.
  EXPECT_GT(pty.present(cells, {12, 5, CursorLook::underline}), 0u);
  EXPECT_EQ(pty.present(cells, {12, 5, CursorLook::underline}), 0u);
  EXPECT_EQ(pty.screen().cursor().row, 12);
  EXPECT_EQ(pty.screen().cursor().column, 5);

  EXPECT_TRUE(shows_glyphs(pty.screen(), cells, 25, 80));
}

struct ColourCase {
  std::uint8_t attribute;
  int fg16, bg;  // ANSI indexes on a 16-colour terminal
  int fg8;       // ANSI index on an 8-colour terminal, where bright is bold
  bool bright;
  bool blink;
};

// Adjacent cells, so each one also checks the change from the one before:
// blink and bold must go off again.
constexpr ColourCase kColours[] = {
    {0x07, 7, 0, 7, false, false}, {0x71, 4, 7, 4, false, false}, {0x1E, 11, 4, 3, true, false},
    {0x8C, 9, 0, 1, true, true},   {0x05, 5, 0, 5, false, false}, {0x08, 8, 0, 0, true, false},
    {0x0F, 15, 0, 7, true, false}, {0x03, 6, 0, 6, false, false}, {0x06, 3, 0, 3, false, false},
    {0x40, 0, 1, 0, false, false}, {0xA2, 2, 2, 2, false, true},  {0x0A, 10, 0, 2, true, false},
    {0x07, 7, 0, 7, false, false},
};

CellGrid colour_grid() {
  auto cells = blank_grid();
  int column = 1;
  for (const auto& c : kColours) platform::cell_at(cells, 3, column++) = {'A', c.attribute};
  return cells;
}

TEST(TerminalDisplay, MapsPcColoursAndBlink) {
  for (const char* term : {"xterm-256color", "xterm"}) {
    SCOPED_TRACE(term);
    bool sixteen = std::string_view(term) == "xterm-256color";
    DisplayOnPty pty(term);
    pty.present(colour_grid());
    int column = 1;
    for (const auto& c : kColours) {
      SCOPED_TRACE(static_cast<int>(c.attribute));
      auto cell = pty.screen().cell(3, column++);
      EXPECT_EQ(cell.fg, sixteen ? c.fg16 : c.fg8);
      EXPECT_EQ(cell.bg, c.bg);
      EXPECT_EQ(cell.bold, !sixteen && c.bright);
      EXPECT_EQ(cell.blink, c.blink);
    }
  }
}

struct MonoCase {
  std::uint8_t attribute;
  bool reverse, bold, blink;
};

// Reverse video where the background is the brighter colour, bold for a
// bright foreground, blink as blink; adjacent, so each also switches off
// what the one before had.
constexpr MonoCase kMono[] = {
    {0x07, false, false, false}, {0x71, true, false, false},  {0x1E, false, true, false},
    {0x8C, false, true, true},   {0x70, true, false, false},  {0x0F, false, true, false},
    {0x4F, false, true, false},  {0x17, false, false, false}, {0x47, false, false, false},
    {0x74, true, false, false},  {0xF1, true, false, true},   {0x07, false, false, false},
};

TEST(TerminalDisplay, MapsAttributesWithoutColours) {
  for (const char* term : {"vt100", "xterm-mono"}) {
    SCOPED_TRACE(term);
    bool has_blink = std::string_view(term) == "vt100";  // xterm-mono's entry has none
    DisplayOnPty pty(term);
    auto cells = blank_grid();
    int column = 1;
    for (const auto& c : kMono) platform::cell_at(cells, 3, column++) = {'A', c.attribute};
    pty.present(cells);
    column = 1;
    for (const auto& c : kMono) {
      SCOPED_TRACE(static_cast<int>(c.attribute));
      auto cell = pty.screen().cell(3, column++);
      EXPECT_EQ(cell.glyph, U'A');
      EXPECT_EQ(cell.fg, -1);
      EXPECT_EQ(cell.bg, -1);
      EXPECT_EQ(cell.reverse, c.reverse);
      EXPECT_EQ(cell.bold, c.bold);
      EXPECT_EQ(cell.blink, c.blink && has_blink);
    }
  }
}

// xterm-mono's entry has no civis, but xterm can hide its cursor.
TEST(TerminalDisplay, HidesTheCursorOnXtermMono) {
  DisplayOnPty pty("xterm-mono");
  pty.present(blank_grid(), {5, 5, CursorLook::hidden});
  EXPECT_FALSE(pty.screen().cursor().visible);
  pty.present(blank_grid(), {5, 5, CursorLook::underline});
  EXPECT_TRUE(pty.screen().cursor().visible);
}

// Every byte is shown as its glyph: none acts as a control, none shifts the
// cells after it.
TEST(TerminalDisplay, ShowsEveryByteAsItsGlyph) {
  DisplayOnPty pty("xterm-256color");
  auto cells = blank_grid();
  for (int byte = 0; byte < 256; ++byte)
    cells[static_cast<std::size_t>(byte)] = {static_cast<std::uint8_t>(byte), 0x07};
  pty.present(cells, {20, 1, CursorLook::underline});
  for (int byte = 0; byte < 256; ++byte) {
    auto glyph = pty.screen().cell(byte / 80 + 1, byte % 80 + 1).glyph;
    ASSERT_EQ(glyph, shown_glyph(static_cast<std::uint8_t>(byte))) << byte;
  }
  EXPECT_EQ(pty.screen().cell(4, 17).glyph, U' ');
  EXPECT_EQ(pty.screen().cursor().row, 20);
}

struct FallbackCase {
  const char* term;
  std::u32string expected;
};

// Without UTF-8: lines from the terminal's line-drawing set (double lines as
// single ones), or ASCII where it has none; other glyphs as '?'.
TEST(TerminalDisplay, FallsBackWithoutUtf8) {
  const std::string bytes = "\xDA\xC4\xBF\xC9\xCD\xBBqA\x82\x01\xFF\xB3x\xC5";
  for (const auto& [term, expected] :
       {FallbackCase{"xterm-256color", U"┌─┐┌─┐qA?? │x┼"},
        FallbackCase{"tmux-256color", U"┌─┐┌─┐qA?? │x┼"}, FallbackCase{"sun", U"+-++-+qA?? |x+"}}) {
    SCOPED_TRACE(term);
    DisplayOnPty pty(term, 25, 80, "ANSI_X3.4-1968");
    auto cells = blank_grid();
    for (std::size_t i = 0; i < bytes.size(); ++i)
      cells[i] = {static_cast<std::uint8_t>(bytes[i]), 0x07};
    pty.present(cells);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(pty.screen().cell(1, static_cast<int>(i) + 1).glyph, expected[i]) << i;
    for (char ch : pty.output()) ASSERT_LT(static_cast<unsigned char>(ch), 0x80);
  }
}

// The notice is black on light grey as the screen's attributes map: its own
// colours, not the terminal's reversed; reverse video without colours.
TEST(TerminalDisplay, ShowsWhatFitsAndTheSizeNeededOnASmallTerminal) {
  DisplayOnPty mono("xterm-mono", 10, 40);
  mono.present(lettered_grid(), {20, 60, CursorLook::underline});
  EXPECT_EQ(mono.screen().row_text(10), " vorna needs 80 x 24, has 40 x 10       ");
  for (int column = 1; column <= 40; ++column) {
    auto cell = mono.screen().cell(10, column);
    ASSERT_TRUE(cell.reverse && cell.fg == -1 && cell.bg == -1) << column;
  }

  DisplayOnPty pty("xterm-256color", 10, 40);
  auto cells = lettered_grid();
  pty.present(cells, {20, 60, CursorLook::underline});
  ASSERT_TRUE(shows_glyphs(pty.screen(), cells, 9, 40));
  EXPECT_EQ(pty.screen().row_text(10), " vorna needs 80 x 24, has 40 x 10       ");
  for (int column = 1; column <= 40; ++column) {
    auto cell = pty.screen().cell(10, column);
    ASSERT_TRUE(!cell.reverse && cell.fg_pc() == 0 && cell.bg_pc() == 7) << column;
  }
  EXPECT_EQ(pty.screen().cursor().row, 10);
  EXPECT_EQ(pty.screen().cursor().column, 40);
  EXPECT_EQ(pty.present(cells, {20, 60, CursorLook::underline}), 0u);
}

// 24 rows: rows 1 to 24 while row 25 is blank, rows 2 to 25 while it shows
// something; the cursor stays on its cell.
TEST(TerminalDisplay, ShowsRow25OnA24RowTerminalWhileItHoldsSomething) {
  DisplayOnPty pty("xterm-256color", 24, 80);
  auto cells = lettered_grid();
  for (int column = 1; column <= 80; ++column) platform::cell_at(cells, 25, column) = {' ', 0x07};
  auto shows_from = [&](int first) { return shows_glyphs(pty.screen(), cells, 24, 80, first); };
  pty.present(cells, {10, 5, CursorLook::underline});
  EXPECT_TRUE(shows_from(1));
  EXPECT_EQ(pty.screen().cursor().row, 10);

  platform::cell_at(cells, 25, 1) = {'1', 0x07};
  pty.present(cells, {10, 5, CursorLook::underline});
  EXPECT_TRUE(shows_from(2));
  EXPECT_EQ(pty.screen().cursor().row, 9);
  EXPECT_EQ(pty.screen().cursor().column, 5);

  platform::cell_at(cells, 25, 1) = {' ', 0x07};
  pty.present(cells, {25, 1, CursorLook::underline});
  EXPECT_TRUE(shows_from(2)) << "the visible cursor on row 25 counts";
  pty.present(cells, {24, 1, CursorLook::underline});
  EXPECT_TRUE(shows_from(1));
}

// In a child whose terminal really changes size: SIGWINCH wakes the wait
// for a key, which tells the display, and the next present draws the whole
// frame again at the new size.
int present_before_and_after_a_key() {
  auto terminal = open_child_terminal();
  if (!terminal) return 3;
  auto& display = *terminal->display;
  auto* keys = terminal->session->adopt_keys(std::make_unique<platform::TerminalKeySource>(
      terminal->session->fd(), std::vector<platform::TerminalKeyString>{}));
  display.start();
  auto cells = preview_frame();
  display.present(cells, {20, 60, CursorLook::underline});
  std::optional<platform::PcKey> key;
  while (!key) {
    key = keys->take_key(platform::kWaitForever);  // SIGWINCH ends one wait without a key
    if (keys->ended()) return 5;
  }
  display.present(cells, {20, 60, CursorLook::underline});
  display.finish();
  return 0;
}

TEST(TerminalDisplay, RedrawsEverythingAfterTheTerminalGrows) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    PtyRun run(present_before_and_after_a_key, {.term = term, .rows = 10, .columns = 40});
    ASSERT_TRUE(run.wait_until(
        [&](const TerminalEmulator& s) { return s.row_text(10).starts_with(" vorna needs"); }));
    run.resize(25, 80);
    run.send("x");
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(shows_exactly(run.screen(), preview_frame()));
    EXPECT_EQ(run.screen().cursor().row, 20);
    EXPECT_EQ(run.screen().cursor().column, 60);
  }
}

// The terminal, asked, tells the display `answer`.
void tell(DisplayOnPty& pty, std::string_view answer) {
  pty.display()->answers().took(platform::scan_answer(answer, true));
}

// DECSCUSR anywhere in `out`: ESC [ digits SP q.
bool sets_a_cursor_style(std::string_view out) {
  for (auto at = out.find("\x1b["); at != std::string_view::npos; at = out.find("\x1b[", at + 1)) {
    auto end = out.find_first_not_of("0123456789", at + 2);
    if (end != at + 2 && end != std::string_view::npos && out.substr(end, 2) == " q") return true;
  }
  return false;
}

TEST(TerminalDisplay, ShowsTheCursorLooks) {
  struct Look {
    CursorLook look;
    bool visible;
    int shape;  // 1 block, 2 underline
  };
  DisplayOnPty pty("xterm-256color", 25, 80, "UTF-8", true);
  tell(pty, "\x1bP1$r1 q\x1b\\");  // a blinking block
  auto cells = blank_grid();
  for (auto [look, visible, shape] :
       {Look{CursorLook::underline, true, 2}, Look{CursorLook::hidden, false, 2},
        Look{CursorLook::half_block, true, 1}, Look{CursorLook::underline, true, 2},
        Look{CursorLook::usual, true, 1}}) {
    pty.present(cells, {5, 5, look});
    EXPECT_EQ(pty.screen().cursor().visible, visible) << static_cast<int>(look);
    EXPECT_EQ(pty.screen().cursor().shape, shape) << static_cast<int>(look);
  }
}

TEST(TerminalDisplay, FinishLeavesTheCursorAndModesForTheShell) {
  DisplayOnPty pty("xterm-256color");
  EXPECT_TRUE(pty.output().starts_with("\x1b[?1h\x1b=\x1b[?1036s\x1b[?1036h"))
      << "keypad and Alt as Esc on at start";
  pty.present(blank_grid(0x1E), {6, 1, CursorLook::hidden});
  pty.display()->finish();
  pty.display()->finish();
  // No cursor style was set, so none is reset.
  EXPECT_TRUE(
      pty.output().ends_with("\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r"));
  EXPECT_EQ(pty.output().find(" q"), std::string::npos);
  auto cursor = pty.screen().cursor();
  EXPECT_EQ(cursor.row, 6);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_TRUE(cursor.visible);
  auto sent = pty.display()->bytes_sent();
  pty.display()->present(lettered_grid(), {});
  EXPECT_EQ(pty.display()->bytes_sent(), sent) << "nothing after the finish";
}

struct StyleCase {
  const char* term;
  CursorLook look;
  std::string_view told;        // the terminal's answer; "" none
  std::string_view set, reset;  // "" none sent
};

// A cursor style is set only once the terminal told its own, which then
// comes back, through the description's own Ss. Where it does not tell,
// or the description has no Ss, no style is ever sent.
TEST(TerminalDisplay, GivesBackTheUsersCursorStyle) {
  constexpr std::string_view kBar = "\x1bP1$r6 q\x1b\\";
  for (const auto& c :
       {StyleCase{"xterm-256color", CursorLook::underline, kBar, "\x1b[4 q", "\x1b[6 q"},
        StyleCase{"xterm-256color", CursorLook::half_block, kBar, "\x1b[2 q", "\x1b[6 q"},
        StyleCase{"no-such-terminal", CursorLook::underline, kBar, "\x1b[4 q", "\x1b[6 q"},
        StyleCase{"xterm-256color", CursorLook::underline, "", "", ""},
        StyleCase{"xterm-256color", CursorLook::underline, "\x1bP0$r\x1b\\", "", ""},
        StyleCase{"vt100", CursorLook::underline, kBar, "", ""},
        StyleCase{"xterm-mono", CursorLook::underline, kBar, "", ""}}) {
    SCOPED_TRACE(std::string(c.term) + " " + ::testing::PrintToString(c.told));
    DisplayOnPty pty(c.term, 25, 80, "UTF-8", true);
    if (!c.told.empty()) tell(pty, c.told);
    pty.present(blank_grid(), {6, 1, c.look});
    pty.display()->finish();
    auto out = pty.output();
    if (c.set.empty()) {
      EXPECT_FALSE(sets_a_cursor_style(out));
      continue;
    }
    auto set_at = out.find(c.set);
    ASSERT_NE(set_at, std::string::npos);
    EXPECT_NE(out.find(c.reset, set_at), std::string::npos);
    EXPECT_EQ(out.find("\x1b[2 q", set_at + c.set.size()), std::string::npos) << "no fixed shape";
  }
}

// A style told while the cursor shows gives it the PC's look at the next
// frame, which costs the look alone.
TEST(TerminalDisplay, AStyleToldLateSetsTheLookAtTheNextFrame) {
  DisplayOnPty pty("xterm-256color", 25, 80, "UTF-8", true);
  pty.present(blank_grid(), {6, 1, CursorLook::underline});
  EXPECT_FALSE(sets_a_cursor_style(pty.output()));
  tell(pty, "\x1bP1$r3 q\x1b\\");
  EXPECT_EQ(pty.present(blank_grid(), {6, 1, CursorLook::underline}),
            std::string_view("\x1b[?12l\x1b[?25h\x1b[4 q").size());
  EXPECT_EQ(pty.screen().cursor().shape, 2);
  pty.display()->finish();
  EXPECT_TRUE(pty.output().ends_with("\x1b[3 q\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r"));
}

// "usual" puts the user's style back at once; the end does again, after
// the cnorm that may have switched its blinking off.
TEST(TerminalDisplay, UsualLookIsTheUsersStyle) {
  DisplayOnPty pty("xterm-256color", 25, 80, "UTF-8", true);
  tell(pty, "\x1bP1$r3 q\x1b\\");
  pty.present(blank_grid(), {6, 1, CursorLook::underline});
  pty.present(blank_grid(), {6, 1, CursorLook::usual});
  EXPECT_TRUE(pty.output().ends_with("\x1b[?12l\x1b[?25h\x1b[3 q"));
  pty.display()->finish();
  EXPECT_TRUE(
      pty.output().ends_with("\x1b[?12l\x1b[?25h\x1b[3 q\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r"));
}

constexpr std::string_view kStyleQuery = "\x1bP$q q\x1b\\\x1b[c";

// The query goes out only where the answer can be read (keys from this
// terminal) and the program will change the style (Ss).
TEST(TerminalDisplay, AsksForTheUsersCursorStyleOnlyWhereItCanBeUsed) {
  struct AskCase {
    const char* term;
    bool reads_answers;
    bool asks;
  };
  for (auto [term, reads_answers, asks] :
       {AskCase{"xterm-256color", true, true}, AskCase{"no-such-terminal", true, true},
        AskCase{"xterm-256color", false, false}, AskCase{"vt100", true, false},
        AskCase{"xterm-mono", true, false}}) {
    SCOPED_TRACE(std::string(term) + (reads_answers ? " reads" : ""));
    DisplayOnPty pty(term, 25, 80, "UTF-8", reads_answers);
    auto out = pty.output();
    EXPECT_EQ(out.find(kStyleQuery) != std::string::npos, asks);
    EXPECT_EQ(out.find(kStyleQuery), out.rfind(kStyleQuery)) << "asked once";
    EXPECT_EQ(pty.display()->answers().due().has_value(), asks);
  }
}

// The style the terminal reported is what the end, and the usual look, put
// back; without a valid answer no style is set at all. The device
// attributes, answered last, end the wait for answers.
TEST(TerminalDisplay, GivesBackTheStyleTheTerminalReported) {
  struct AnswerCase {
    std::string_view answer;
    std::string_view reset;  // "": no style sent
  };
  for (auto [answer, reset] :
       {AnswerCase{"\x1bP1$r3 q\x1b\\", "\x1b[3 q"}, AnswerCase{"\x1bP1$r6 q\x1b\\", "\x1b[6 q"},
        AnswerCase{"\x1bP0$r\x1b\\", ""}, AnswerCase{"\x1bP1$rx q\x1b\\", ""},
        AnswerCase{"\x1bP1$r123 q\x1b\\", ""}, AnswerCase{"\x1bP1$r0;1m\x1b\\", ""},
        AnswerCase{"", ""}}) {
    SCOPED_TRACE(::testing::PrintToString(answer));
    DisplayOnPty pty("xterm-256color", 25, 80, "UTF-8", true);
    auto& answers = pty.display()->answers();
    answers.took(platform::scan_answer(answer, true));
    EXPECT_TRUE(answers.due().has_value());
    answers.took(platform::scan_answer("\x1b[?64;1;22c", true));
    EXPECT_FALSE(answers.due().has_value());
    answers.took(platform::scan_answer("\x1bP1$r5 q\x1b\\", true));  // no more asked for
    pty.present(blank_grid(), {6, 1, CursorLook::underline});
    pty.present(blank_grid(), {6, 1, CursorLook::usual});
    pty.present(blank_grid(), {6, 1, CursorLook::half_block});
    pty.display()->finish();
    auto out = pty.output();
    if (reset.empty()) {
      EXPECT_FALSE(sets_a_cursor_style(out));
      continue;
    }
    EXPECT_NE(out.find(std::string("\x1b[?25h") + std::string(reset), out.find("\x1b[4 q")),
              std::string::npos)
        << "the usual look";
    EXPECT_NE(out.find(reset, out.rfind("\x1b[2 q") + 1), std::string::npos);
  }
}

TEST(TerminalDisplay, BellIsSentAtOnce) {
  DisplayOnPty pty("xterm-256color");
  auto before = pty.display()->bytes_sent();
  pty.display()->bell();
  EXPECT_EQ(pty.display()->bytes_sent() - before, 1u);
  EXPECT_EQ(pty.screen().bells(), 1);
}

TEST(TerminalDisplay, RefusesTerminalsThatCannotPlaceTheCursor) {
  for (const char* term : {"dumb", "tty33"}) {
    DisplayOnPty pty(term);
    EXPECT_EQ(pty.display(), nullptr) << term;
  }
}

// Without an entry in terminfo the built-in description draws, colours and all.
TEST(TerminalDisplay, DrawsOnTerminalsTerminfoDoesNotKnow) {
  DisplayOnPty pty("no-such-terminal-here");
  ASSERT_NE(pty.display(), nullptr);
  auto cells = colour_grid();
  platform::cell_at(cells, 25, 80) = {'Z', 0x07};
  pty.present(cells, {7, 3, CursorLook::hidden});
  int column = 1;
  for (const auto& c : kColours) {
    auto cell = pty.screen().cell(3, column++);
    EXPECT_EQ(cell.fg, c.fg16);
    EXPECT_EQ(cell.bg, c.bg);
  }
  EXPECT_EQ(pty.screen().cell(25, 80).glyph, U'Z');
  EXPECT_EQ(pty.screen().cell(1, 1).glyph, U' ');
  EXPECT_FALSE(pty.screen().cursor().visible);
  pty.present(cells, {7, 3, CursorLook::underline});
  EXPECT_EQ(pty.screen().cursor().row, 7);
  EXPECT_TRUE(pty.screen().cursor().visible);
}

}  // namespace
}  // namespace vorna::e2e
