/*
 * Runs text screen operations on a simulated console of 25 rows by 80 columns and checks cells,
 * cursor, colour and emitted bytes. Operations work on the screen state in t.console.screen, while
 * t.display receives cursor changes only when the screen is presented, so tests that read the
 * display cursor call present_screen or restore_console first. Table tests that compare cursor
 * results build a fresh console per case, so scrolling or colour cannot leak between them. The
 * colour tables share one console on purpose, because they check what carries over from one call
 * to the next.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "support/error_of.h"
#include "support/test_console.h"

namespace vorna::console {
namespace {

using testing::error_of;
using testing::TestConsole;

// Both numbers are 1-based. Column 81 is a valid value: it means column 80 has been written and
// the wrap is still pending.
struct Position {
  int row;
  int column;
};

// Reads the screen's own cursor, not the display's, so a pending wrap shows as column 81 and no
// present_screen call is needed.
void expect_cursor(const TestConsole& t, Position p) {
  EXPECT_EQ(t.console.screen.cursor_row, p.row);
  EXPECT_EQ(t.console.screen.cursor_column, p.column);
}

TEST(PrintLine, FitCheckWrapAndLineEnd) {
  struct Glyph {
    Position at;
    char glyph;
  };
  struct Case {
    const char* name;
    Position start;
    std::string text;
    Position end;               // the cursor afterwards
    std::vector<Glyph> glyphs;  // cells the text lands in, or leaves blank
  };
  // Text that would run past column 80 gets a line end first, unless it already starts at column
  // 1. From column 75, 10 bytes would end at column 84, so they move to row 4 and the closing line
  // end leaves row 5; 6 bytes end exactly at 80 and stay. A text that fills the row adds no extra
  // blank row: 80 bytes from row 3 end at row 4, not row 5.
  const Case cases[] = {
      {"80 bytes at column 1",
       {3, 1},
       std::string(80, 'a'),
       {4, 1},
       {{{3, 1}, 'a'}, {{3, 80}, 'a'}}},
      {"81 bytes at column 1",
       {3, 1},
       std::string(81, 'a'),
       {5, 1},
       {{{3, 1}, 'a'}, {{4, 1}, 'a'}, {{4, 2}, ' '}}},
      {"10 bytes at column 75",
       {3, 75},
       std::string(10, 'a'),
       {5, 1},
       {{{3, 75}, ' '}, {{4, 1}, 'a'}}},
      {"6 bytes at column 75 fit", {3, 75}, std::string(6, 'a'), {4, 1}, {{{3, 75}, 'a'}}},
      {"the empty text", {3, 10}, "", {4, 1}, {{{3, 10}, ' '}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    clear_screen(*t);
    move_cursor(*t, c.start.row, c.start.column);
    print_line(*t, c.text);
    expect_cursor(t, c.end);
    for (const auto& [at, glyph] : c.glyphs) {
      SCOPED_TRACE(::testing::Message() << "row " << at.row << " column " << at.column);
      EXPECT_EQ(t.console.screen.cell(at.row, at.column).glyph, glyph);
    }
  }
}

TEST(PrintLine, PendingWrapStartsAnyTextOnTheNextRow) {
  TestConsole t;
  clear_screen(*t);
  write_text(*t, std::string(80, 'x'));
  expect_cursor(t, {1, 81});
  EXPECT_EQ(t.display.cursor().column, 1);  // not presented yet
  present_screen(*t);
  // The display has no column 81, so a pending wrap is shown on column 80.
  EXPECT_EQ(t.display.cursor().column, 80);
  // The wrap is carried out first, putting the text on row 2, and the closing line end then moves
  // to row 3.
  print_line(*t, "y");
  EXPECT_EQ(t.console.screen.cell(2, 1).glyph, 'y');
  expect_cursor(t, {3, 1});
}

TEST(Scrolling, OnlyTheTextWindowScrolls) {
  TestConsole t;
  clear_screen(*t);
  // Labels rows 1 to 25 with A to Y. One letter per row keeps the cursor away from the right edge,
  // so the labelling itself cannot scroll.
  for (int row = 1; row <= 25; ++row) {
    move_cursor(*t, row, 1);
    write_text(*t, std::string(1, static_cast<char>('A' + row - 1)));
  }
  // Set after the labels are written, so attribute 0x17 on row 24 can only come from the blank row
  // that the scroll brings in.
  set_colour(*t, 7, 1);
  move_cursor(*t, 24, 5);
  new_line(*t);
  EXPECT_EQ(t.row_text(1)[0], 'B');
  EXPECT_EQ(t.row_text(23)[0], 'X');
  EXPECT_EQ(t.row_text(24), std::string(80, ' '));
  EXPECT_EQ(t.row_attributes(24), std::string(80, '\x17'));
  EXPECT_EQ(t.row_text(25)[0], 'Y');
  expect_cursor(t, {24, 1});

  // From the label row: the window scrolls once more and row 25 stays.
  move_cursor(*t, 25, 3);
  // A line end on row 25 lands on row 24, inside the window, instead of staying on the label row.
  new_line(*t);
  EXPECT_EQ(t.row_text(1)[0], 'C');
  EXPECT_EQ(t.row_text(25)[0], 'Y');
  expect_cursor(t, {24, 1});
}

TEST(ControlBytes, InterpretedOrShownAsGlyphs) {
  struct Case {
    const char* name;
    Position start;
    std::string text;
    Position end;
  };
  // Tab stops are eight columns apart: 1, 9, 17 and so on. From column 77 the next stop is 81,
  // which is the pending wrap. Cursor right from column 80 goes straight to the next row instead.
  // The arrow bytes stop at the window corners and never scroll. The glyph string needs its
  // explicit length of 6 because it contains a zero byte that would otherwise end it.
  const Case cases[] = {
      {"tab at column 1", {5, 1}, "\t", {5, 9}},
      {"tab at column 9", {5, 9}, "\t", {5, 17}},
      {"tab at column 77 ends in pending wrap", {5, 77}, "\t", {5, 81}},
      {"tab writes at least one space", {5, 8}, "\t", {5, 9}},
      {"bell does not move", {5, 4}, "\a", {5, 4}},
      {"line feed", {5, 4}, "\n", {6, 1}},
      {"carriage return is a line end", {5, 4}, "\r", {6, 1}},
      {"0x0B homes to the window top", {5, 4}, "\x0B", {1, 1}},
      {"0x1C right", {5, 4}, "\x1C", {5, 5}},
      {"0x1C right at column 80 wraps", {5, 80}, "\x1C", {6, 1}},
      {"0x1C right at the window bottom stays", {24, 80}, "\x1C", {24, 80}},
      {"0x1D left at column 1 goes up", {5, 1}, "\x1D", {4, 80}},
      {"0x1D left at the window top stays", {1, 1}, "\x1D", {1, 1}},
      {"0x1E up", {5, 4}, "\x1E", {4, 4}},
      {"0x1E up at the top stays", {1, 4}, "\x1E", {1, 4}},
      {"0x1F down", {5, 4}, "\x1F", {6, 4}},
      {"0x1F down at the bottom stays", {24, 4}, "\x1F", {24, 4}},
      {"0x1F on the label row stays", {25, 4}, "\x1F", {25, 4}},
      {"glyph bytes advance", {5, 4}, std::string("\x01\x08\x1B\x00\x7F\xFF", 6), {5, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    clear_screen(*t);
    move_cursor(*t, c.start.row, c.start.column);
    write_text(*t, c.text);
    expect_cursor(t, c.end);
  }
}

TEST(ControlBytes, TabWritesSpacesAndGlyphBytesAreStored) {
  TestConsole t;
  clear_screen(*t);
  // The tab starts at column 3 and fills columns 3 to 8 with six spaces, so the c lands in column
  // 9 and the three glyph bytes follow it.
  write_text(*t, "ab\tc\x01\x08\x1B");
  EXPECT_EQ(t.row_text(1).substr(0, 12), "ab      c\x01\x08\x1B");
}

TEST(ControlBytes, BellRingsAndFormFeedClears) {
  TestConsole t;
  clear_screen(*t);
  write_text(*t, "x\ay");
  EXPECT_EQ(t.display.bells(), 1);
  EXPECT_EQ(t.row_text(1).substr(0, 2), "xy");
  move_cursor(*t, 10, 10);
  // The form feed wipes what came before it and homes the cursor, so the rest of the same string
  // starts at row 1, column 1.
  write_text(*t, "old\x0Cnew");
  EXPECT_EQ(t.row_text(1).substr(0, 4), "new ");
  EXPECT_EQ(t.row_text(10), std::string(80, ' '));
  expect_cursor(t, {1, 4});
}

TEST(ControlBytes, EditingShowsEveryByteAsItsGlyph) {
  TestConsole t;
  clear_screen(*t);
  // With this flag set, control bytes lose their effect and take one cell each, so four bytes move
  // the cursor from column 1 to 5.
  t.console.screen.editing = true;
  write_text(*t, "\t\r\n\a");
  EXPECT_EQ(t.row_text(1).substr(0, 4), "\t\r\n\a");
  EXPECT_EQ(t.display.bells(), 0);
  expect_cursor(t, {1, 5});
}

TEST(SetColour, AttributeByte) {
  struct Case {
    std::optional<int> fg, bg;
    int attribute;
  };
  TestConsole t;
  // The low four bits hold the foreground, the next three the background modulo 8, and a
  // foreground of 16 or more sets the top bit. So 28 on 0 is 0x80 + 0x0C = 0x8C, and background 15
  // becomes 7. The second step omits the background and keeps the 7 from the first, which is why
  // order matters here.
  const Case steps[] = {{1, 15, 0x71}, {3, std::nullopt, 0x73}, {28, 0, 0x8C},
                        {12, 9, 0x1C}, {31, 7, 0xFF},           {0, 0, 0x00}};
  for (const auto& c : steps) {
    set_colour(*t, c.fg, c.bg);
    EXPECT_EQ(t.console.screen.attribute, c.attribute) << *c.fg;
  }
  set_colour(*t, 1, 15);
  EXPECT_EQ(t.console.screen.current_bg, 15);  // the number itself is kept
}

TEST(SetColour, ClearFillsEveryRowInTheCurrentColour) {
  TestConsole t;
  set_colour(*t, 5, 0);
  clear_screen(*t);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(t.row_text(row), std::string(80, ' '));
    EXPECT_EQ(t.row_attributes(row), std::string(80, '\x05'));
  }
  expect_cursor(t, {1, 1});
}

TEST(SetColour, ValuesOutOfRangeAreIllegal) {
  TestConsole t;
  // Gives attribute 0x23 as a baseline; each rejected call must leave it untouched, even when only
  // one of the two values is bad.
  set_colour(*t, 3, 2);
  struct Case {
    std::optional<int> fg, bg;
  };
  for (auto c : {Case{32, std::nullopt}, Case{1, 16}, Case{-1, std::nullopt}, Case{std::nullopt, 1},
                 Case{256, 0}}) {
    EXPECT_EQ(error_of([&] { set_colour(*t, c.fg, c.bg); }), 5);
    EXPECT_EQ(t.console.screen.attribute, 0x23);
  }
}

TEST(MoveCursor, Limits) {
  struct Case {
    int row, column;
    std::optional<int> visibility;
    bool label_line;
    int error;
  };
  // An error of 0 means the call succeeds. Row 25 can be reached only while the label line is off,
  // and visibility accepts 0 or 1.
  const Case cases[] = {
      {25, 1, std::nullopt, false, 0},
      {25, 1, std::nullopt, true, 5},
      {0, 1, std::nullopt, false, 5},
      {1, 0, std::nullopt, false, 5},
      {1, 81, std::nullopt, false, 5},
      {1, 80, std::nullopt, false, 0},
      {1, 1, 2, false, 5},
      {1, 1, -1, false, 5},
      {256, 1, std::nullopt, false, 5},
      {24, 80, 1, false, 0},
  };
  for (const auto& c : cases) {
    TestConsole t;
    clear_screen(*t);
    if (c.label_line) toggle_label_line(*t);
    EXPECT_EQ(error_of([&] { move_cursor(*t, c.row, c.column, c.visibility); }), c.error)
        << c.row << "," << c.column;
    // A rejected move leaves the cursor at the home position set by clear_screen.
    if (c.error) expect_cursor(t, {1, 1});
  }
}

TEST(MoveCursor, VisibilityStaysAndAppliesEvenWithABadRow) {
  TestConsole t;
  clear_screen(*t);
  move_cursor(*t, 3, 3, 1);
  EXPECT_EQ(t.console.screen.cursor_look, platform::CursorLook::underline);
  move_cursor(*t, 4, 4);
  EXPECT_TRUE(t.console.screen.cursor_visible);
  // The call fails on row 0 but its visibility argument still takes effect, so the cursor is
  // hidden while its position stays at row 4, column 4.
  EXPECT_EQ(error_of([&] { move_cursor(*t, 0, 4, 0); }), 5);
  EXPECT_FALSE(t.console.screen.cursor_visible);
  expect_cursor(t, {4, 4});
  move_cursor(*t, 5, 5);
  EXPECT_EQ(t.console.screen.cursor_look, platform::CursorLook::hidden);
}

TEST(LabelLine, ToggleShowsAndRemovesTheNumberedFields) {
  TestConsole t;
  set_colour(*t, 7, 0);
  clear_screen(*t);
  move_cursor(*t, 7, 7);
  toggle_label_line(*t);
  // Ten fields of eight cells fill the 80 columns, each number left-aligned and padded with
  // spaces.
  const std::string expected =
      "1       2       3       4       5       6       7       8       9       10      ";
  EXPECT_EQ(t.row_text(25), expected);
  expect_cursor(t, {7, 7});
  clear_screen(*t);  // the label line survives a clear
  EXPECT_EQ(t.row_text(25), expected);
  toggle_label_line(*t);
  EXPECT_EQ(t.row_text(25), std::string(80, ' '));
}

TEST(StartState, CursorOnTheLastRowScrollsAtTheFirstOperation) {
  testing::TestConsoleOptions options;
  options.display_start = {25, 10, true};
  TestConsole t(options);
  auto& s = t.console.screen;
  // A display cursor on row 25 starts on row 24 here, and the scroll this calls for is held back
  // until the first operation.
  EXPECT_EQ(s.cursor_row, 24);
  EXPECT_EQ(s.cursor_column, 10);
  EXPECT_EQ(s.attribute, 0x07);
  EXPECT_FALSE(s.used);
  // Planted directly in the cell, since writing it through an operation would already trigger the
  // scroll.
  t.console.screen.cell(24, 1).glyph = 'z';  // what the display showed
  move_cursor(*t, 5, 5);
  EXPECT_TRUE(s.used);
  EXPECT_EQ(s.cell(23, 1).glyph, 'z');
  EXPECT_EQ(s.cell(24, 1).glyph, ' ');
}

TEST(StartState, OtherModesSwitchAndStartAtTheTop) {
  testing::TestConsoleOptions options;
  // With the last field false, the reported position of row 12, column 40 is ignored.
  options.display_start = {12, 40, false};
  TestConsole t(options);
  EXPECT_EQ(t.console.screen.cursor_row, 1);
  EXPECT_EQ(t.console.screen.cursor_column, 1);
}

TEST(RedirectedOutput, BytesGoToStandardOutput) {
  testing::TestConsoleOptions options;
  options.stdout_console = false;
  TestConsole t(options);
  clear_screen(*t);
  print_line(*t, "a\tb\x07");
  write_text(*t, "x\ny");
  new_line(*t);
  write_text(*t, std::string(75, 'c'));
  print_line(*t, "123456");  // 6 bytes do not fit after 75: a line end first
  // Tab and bell bytes pass through unchanged, a line feed becomes a carriage return and line feed
  // pair, and clear_screen emits nothing. The column is still tracked: 75 + 6 is 81, over the 80
  // limit, so a line end precedes the digits.
  EXPECT_EQ(t.streams.output, "a\tb\x07\r\nx\r\ny\r\n" + std::string(75, 'c') + "\r\n123456\r\n");
  EXPECT_EQ(t.row_text(1), std::string(80, ' '));
  EXPECT_EQ(t.display.bells(), 0);
}

TEST(RestoreConsole, RemovesTheLabelLineAndShowsTheUsualCursor) {
  TestConsole t;
  clear_screen(*t);
  toggle_label_line(*t);
  move_cursor(*t, 6, 1);
  restore_console(*t);
  // No present_screen call comes before this, so restore_console has to update the display itself.
  EXPECT_EQ(t.display.cells()[platform::cell_index(25, 1)].glyph, ' ');
  EXPECT_EQ(t.display.cursor(), (platform::CursorView{6, 1, platform::CursorLook::usual}));
}

TEST(ConsoleOutput, TeletypeKeepsCellAttributes) {
  TestConsole t;
  set_colour(*t, 1, 15);
  clear_screen(*t);
  move_cursor(*t, 2, 79);
  // The b fills column 80 and the line end then goes to row 3, not row 4, so the pending wrap does
  // not add a row.
  write_console_output(*t, "ab\r\nc");
  EXPECT_EQ(t.console.screen.cell(2, 79).glyph, 'a');
  EXPECT_EQ(t.console.screen.cell(2, 80).glyph, 'b');
  EXPECT_EQ(t.console.screen.cell(3, 1).glyph, 'c');
  EXPECT_EQ(t.console.screen.cell(3, 1).attribute, 0x71);
  expect_cursor(t, {3, 2});
}

// The cells a key acts on go to the display with the hidden cursor; the PC
// cursor stays where it was, and the mark lapses once it moves or shows.
TEST(KeyCells, GoWithTheHiddenCursorUntilItMovesOrShows) {
  using platform::CursorLook;
  using platform::CursorView;
  using platform::KeyCells;
  TestConsole t;
  clear_screen(*t);
  move_cursor(*t, 6, 29, 0);
  print_line(*t, "    Send to Node 2     ");
  // The 23 cells from column 29 end at column 51. Printing the text has already moved the PC
  // cursor to row 7, column 1, so the marked cells and the cursor are on different rows.
  show_key_cells(*t, 6, 29, 23);
  present_screen(*t);
  EXPECT_EQ(t.display.cursor(), (CursorView{7, 1, CursorLook::hidden, KeyCells{6, 29, 51}}));

  write_text(*t, "x");  // the PC cursor moved on: the mark no longer holds
  present_screen(*t);
  EXPECT_EQ(t.display.cursor(), (CursorView{7, 2, CursorLook::hidden}));

  // 23 cells from column 70 would end at column 92, so the range stops at 80.
  show_key_cells(*t, 7, 70, 23);  // cut at the screen's edge
  present_screen(*t);
  EXPECT_EQ(t.display.cursor(), (CursorView{7, 2, CursorLook::hidden, KeyCells{7, 70, 80}}));
  move_cursor(*t, 7, 2, 1);  // the same place, shown: it stands on its own cell
  present_screen(*t);
  EXPECT_EQ(t.display.cursor(), (CursorView{7, 2, CursorLook::underline}));
}

}  // namespace
}  // namespace vorna::console
