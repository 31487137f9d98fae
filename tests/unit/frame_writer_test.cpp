// The frame writer without a terminal: its bytes fed straight to the
// terminal emulator, which must then show exactly the view.
#include "platform/frame_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "e2e/emulator_screens.h"
#include "e2e/terminal_emulator.h"
#include "platform/cp437.h"

namespace vorna::platform {
namespace {

using e2e::blank_grid;
using e2e::fill;
using e2e::shows_exactly;
using e2e::TerminalEmulator;

// A writer for `term` (a terminfo name, or one the database lacks) drawing
// into an emulator of the same size; `place_only`: one whose cursor restore
// brings back the place and not the pen.
class WriterOnEmulator {
 public:
  explicit WriterOnEmulator(const char* term, TerminalSize size = {}, const char* codeset = "UTF-8",
                            bool place_only = false)
      : caps_(read_capabilities(describe(term))),
        charset_(terminal_charset(codeset, caps_.description)),
        writer_(caps_, charset_, "\r\n"),
        screen_(size.rows, size.columns) {
    writer_.resize(size);
    if (place_only) screen_.restore_place_only();
  }

  // Draws the frame; answers its bytes.
  std::string draw(const CellGrid& view, CursorView cursor = {}) {
    std::string bytes = writer_.frame(view, cursor);
    screen_.feed(bytes);
    return bytes;
  }

  // Sends what puts the cursor back where the last frame had it.
  void back_to_cursor() { screen_.feed(writer_.back_to_cursor()); }

  FrameWriter& writer() { return writer_; }
  const TerminalEmulator& screen() const { return screen_; }

 private:
  static Terminfo describe(const char* term) {
    auto terminfo = Terminfo::describe(term, -1);
    if (!terminfo) throw std::runtime_error(term);
    return *terminfo;
  }

  TerminalCapabilities caps_;
  Charset charset_;
  FrameWriter writer_;
  TerminalEmulator screen_;
};

// A framed title, a prompt, a blinking word and a bar, as the program's
// screens have them.
CellGrid program_like_frame() {
  auto cells = blank_grid();
  fill(cells, 1, 1, "\xDA" + std::string(78, '\xC4') + "\xBF", 0x71);
  fill(cells, 2, 1, "\xB3    Title" + std::string(70, ' ') + "\xB3", 0x71);
  fill(cells, 3, 1, "\xC0" + std::string(78, '\xC4') + "\xD9", 0x71);
  fill(cells, 5, 1, "1-> Hello", 0x03);
  fill(cells, 7, 29, "    Send to Node 1     ", 0x1F);
  fill(cells, 12, 70,
       "\x8C"
       "blink",
       0x8C);
  return cells;
}

// Runs of random cells change frame after frame; every frame must leave
// the emulator showing exactly the view.
void draw_random_frames(WriterOnEmulator& terminal, bool sixteen, unsigned seed) {
  std::mt19937 random(seed);
  constexpr std::uint8_t kAttributes[] = {0x07, 0x70, 0x17, 0x1F, 0x71, 0x8C, 0x05, 0x40, 0x4E};
  constexpr std::uint8_t kGlyphs[] = {' ', ' ', ' ', 0x00, 'a', 'Z', 0xC4, 0xBA, 0xDB, '.'};
  auto cells = program_like_frame();
  for (int frame = 0; frame < 40; ++frame) {
    for (int run = 0; run < 6; ++run) {
      int row = static_cast<int>(random() % 25) + 1;
      int first = static_cast<int>(random() % 80) + 1;
      int length = static_cast<int>(random() % 30) + 1;
      auto attribute = kAttributes[random() % std::size(kAttributes)];
      auto glyph = kGlyphs[random() % std::size(kGlyphs)];
      for (int column = first; column <= std::min(80, first + length - 1); ++column)
        cell_at(cells, row, column) = {glyph, attribute};
    }
    terminal.draw(cells, {static_cast<int>(random() % 25) + 1, 1, CursorLook::underline});
    ASSERT_TRUE(shows_exactly(terminal.screen(), cells, sixteen)) << "frame " << frame;
  }
}

struct TerminalCase {
  const char* term;
  TerminalSize size;
  bool sixteen;
};

// With and without bce, 16 and 8 colours, the built-in description, and a
// terminal larger than the screen; each also as a terminal whose cursor
// restore keeps the pen it has.
TEST(FrameWriter, EveryFrameShowsExactlyTheView) {
  for (auto [term, size, sixteen] :
       {TerminalCase{"xterm-256color", {}, true}, TerminalCase{"tmux-256color", {}, true},
        TerminalCase{"xterm", {}, false}, TerminalCase{"no-such-terminal", {}, true},
        TerminalCase{"xterm-256color", {30, 100}, true},
        TerminalCase{"tmux-256color", {30, 100}, true}}) {
    for (bool place_only : {false, true}) {
      SCOPED_TRACE(std::string(term) + " " + std::to_string(size.rows) +
                   (place_only ? ", restoring the place only" : ""));
      WriterOnEmulator terminal(term, size, "UTF-8", place_only);
      terminal.draw(program_like_frame(), {7, 29, CursorLook::hidden});
      ASSERT_TRUE(shows_exactly(terminal.screen(), program_like_frame(), sixteen));
      draw_random_frames(terminal, sixteen, 7);
    }
  }
}

TEST(FrameWriter, SendsOnlyWhatChanged) {
  WriterOnEmulator terminal("xterm-256color");
  auto cells = program_like_frame();
  terminal.draw(cells, {5, 10, CursorLook::underline});
  EXPECT_EQ(terminal.draw(cells, {5, 10, CursorLook::underline}), "") << "nothing changed";

  cell_at(cells, 5, 10) = {'!', 0x03};
  auto glyph_only = terminal.draw(cells, {5, 11, CursorLook::underline});
  EXPECT_TRUE(glyph_only.ends_with("!") && glyph_only.find_first_of("HG") == std::string::npos)
      << "the cursor is there already: no move; " << testing::PrintToString(glyph_only);

  cell_at(cells, 20, 40) = {'#', 0x1E};
  auto bytes = terminal.draw(cells, {5, 11, CursorLook::underline});
  EXPECT_LE(bytes.size(), 30u) << testing::PrintToString(bytes);
  EXPECT_TRUE(shows_exactly(terminal.screen(), cells));
  EXPECT_EQ(terminal.screen().cursor().row, 5);
  EXPECT_EQ(terminal.screen().cursor().column, 11);
}

// After a resize nothing shown is trusted: the next frame clears and draws
// everything again, and sets the cursor's look again.
TEST(FrameWriter, DrawsAllAgainAfterAResize) {
  WriterOnEmulator terminal("xterm-256color");
  auto cells = program_like_frame();
  auto first = terminal.draw(cells, {5, 10, CursorLook::underline});
  terminal.writer().resize({25, 80});
  EXPECT_EQ(terminal.draw(cells, {5, 10, CursorLook::underline}), first);
}

// Every byte shows as its glyph: none acts as a control, none shifts the
// cells after it.
TEST(FrameWriter, ShowsEveryByteAsItsGlyph) {
  WriterOnEmulator terminal("xterm-256color");
  auto cells = blank_grid();
  for (int byte = 0; byte < 256; ++byte)
    cells[static_cast<std::size_t>(byte)] = {static_cast<std::uint8_t>(byte), 0x07};
  terminal.draw(cells, {20, 1, CursorLook::underline});
  EXPECT_TRUE(shows_exactly(terminal.screen(), cells));
  EXPECT_EQ(terminal.screen().cursor().row, 20);
}

// Without UTF-8 the box glyphs come from the line-drawing set, which every
// frame leaves again.
TEST(FrameWriter, DrawsBoxesFromTheLineDrawingSetWithoutUtf8) {
  WriterOnEmulator terminal("xterm-256color", {}, "ANSI_X3.4-1968");
  auto cells = blank_grid();
  fill(cells, 1, 1,
       "\xDA\xC4\xBF"
       "A\xC9\xCD\xBB",
       0x07);
  auto bytes = terminal.draw(cells);
  EXPECT_EQ(terminal.screen().row_text(1).substr(0, 19), "┌─┐A┌─┐");
  EXPECT_TRUE(bytes.ends_with("\033(B") || bytes.rfind("\033(B") > bytes.rfind("\033(0"));
  for (char ch : bytes) ASSERT_LT(static_cast<unsigned char>(ch), 0x80);
}

// A terminal that wraps at once at its last column (am without xenl) and
// cannot switch the wrap off would scroll: the bottom-right cell is left
// out, and nothing else moves.
TEST(FrameWriter, LeavesOutTheCornerWhereItWouldScroll) {
  WriterOnEmulator terminal("ansi");
  auto cells = blank_grid();
  fill(cells, 1, 1, "top", 0x07);
  fill(cells, 25, 78, "xyz", 0x07);
  terminal.draw(cells);
  EXPECT_EQ(terminal.screen().row_text(1).substr(0, 3), "top");
  EXPECT_EQ(terminal.screen().row_text(25).substr(77), "xy ");
}

// What the frames changed is given back: attributes off, the cursor shown,
// the user's style where a frame set another. No style is set before the
// user's is known, since it could not be given back.
TEST(FrameWriter, GivesBackWhatTheFramesChanged) {
  WriterOnEmulator terminal("xterm-256color");
  terminal.draw(blank_grid(0x1E), {6, 3, CursorLook::hidden});
  EXPECT_FALSE(terminal.writer().style_changed());
  EXPECT_EQ(terminal.writer().given_back(), "\033(B\033[m\033[?12l\033[?25h") << "no style reset";

  terminal.draw(blank_grid(0x1E), {6, 3, CursorLook::underline});
  EXPECT_FALSE(terminal.writer().style_changed()) << "the user's style is not known";
  terminal.writer().set_users_cursor("\033[5 q");
  terminal.draw(blank_grid(0x1E), {6, 3, CursorLook::underline});
  EXPECT_TRUE(terminal.writer().style_changed());
  EXPECT_TRUE(terminal.writer().given_back().ends_with("\033[5 q"));
}

// Where the terminal's cursor stands after each frame: a hidden one on the
// cells the next key acts on (the terminal that cannot hide it too), a
// shown one on its own cell; the end puts it back on the cursor's cell.
TEST(FrameWriter, PutsAHiddenCursorOnTheKeysCellsAndGivesBackItsOwn) {
  const KeyCells entry{7, 29, 51};
  for (const char* term : {"xterm-256color", "vt100"}) {
    SCOPED_TRACE(term);
    WriterOnEmulator terminal(term);
    auto view = program_like_frame();
    terminal.draw(view, {8, 1, CursorLook::hidden, entry});
    EXPECT_EQ(terminal.screen().cursor().row, 7);
    EXPECT_EQ(terminal.screen().cursor().column, 29);  // the entry's start

    fill(view, 7, 29, "    Send to Node 1     ", 0x71);
    fill(view, 8, 29, "    Send to Node 2     ", 0x1F);
    terminal.draw(view, {9, 1, CursorLook::hidden, KeyCells{8, 29, 51}});
    EXPECT_EQ(terminal.screen().cursor().row, 8);
    EXPECT_EQ(terminal.screen().cursor().column, 29);

    terminal.back_to_cursor();
    EXPECT_EQ(terminal.screen().cursor().row, 9);
    EXPECT_EQ(terminal.screen().cursor().column, 1);

    terminal.draw(view, {6, 3, CursorLook::hidden});  // no key cells: its own
    EXPECT_EQ(terminal.screen().cursor().row, 6);
    EXPECT_EQ(terminal.screen().cursor().column, 3);

    terminal.draw(view, {5, 10, CursorLook::underline, entry});
    EXPECT_EQ(terminal.screen().cursor().row, 5);
    EXPECT_EQ(terminal.screen().cursor().column, 10);
  }
}

// A cursor saved in one pen is gone back to only in that pen, so it does
// not matter whether the terminal's restore brings the pen back too: here
// a restore would be the shortest way, and the pen after it differs from
// the saved one where the next switch leaves it alone (the background).
TEST(FrameWriter, GoesBackToASavedCursorOnlyInThePenItWasSavedIn) {
  for (bool place_only : {false, true}) {
    SCOPED_TRACE(place_only ? "restoring the place only" : "restoring the pen too");
    WriterOnEmulator terminal("xterm-256color", {}, "UTF-8", place_only);
    auto view = program_like_frame();
    fill(view, 8, 29, "    Send to Node 2     ", 0x71);
    terminal.draw(view, {1, 1, CursorLook::hidden, KeyCells{7, 29, 51}});
    fill(view, 7, 29, "    Send to Node 1     ", 0x71);
    fill(view, 8, 29, "    Send to Node 2     ", 0x4F);
    auto move = terminal.draw(view, {1, 1, CursorLook::hidden, KeyCells{8, 29, 51}});
    EXPECT_NE(move.find("\0337"), std::string::npos) << "saved on the entry";
    fill(view, 20, 40, "Y", 0x1E);
    terminal.draw(view, {1, 1, CursorLook::hidden, KeyCells{20, 40, 40}});
    fill(view, 8, 29, "X", 0x17);
    terminal.draw(view, {1, 1, CursorLook::hidden, KeyCells{8, 29, 51}});
    EXPECT_TRUE(shows_exactly(terminal.screen(), view));
  }
}

// Some terminals (libvterm among them) restore the cursor's look with its
// place: once the look has changed, the saved place is not gone back to.
TEST(FrameWriter, ForgetsASavedCursorOnceItsLookChanges) {
  WriterOnEmulator terminal("xterm-256color");
  auto view = program_like_frame();
  terminal.draw(view, {1, 1, CursorLook::hidden, KeyCells{7, 29, 51}});
  fill(view, 7, 29, "    Send to Node 1     ", 0x71);
  fill(view, 8, 29, "    Send to Node 2     ", 0x1F);
  ASSERT_NE(terminal.draw(view, {1, 1, CursorLook::hidden, KeyCells{8, 29, 51}}).find("\0337"),
            std::string::npos);
  terminal.draw(view, {20, 40, CursorLook::underline});
  terminal.draw(view, {8, 29, CursorLook::underline});
  EXPECT_TRUE(terminal.screen().cursor().visible);
  EXPECT_EQ(terminal.screen().cursor().row, 8);
}

}  // namespace
}  // namespace vorna::platform
