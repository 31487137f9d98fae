/*
 * Checks which frame each style gives the menu box, where rounded positions land, and how values
 * the screen cannot take end. The tests against a golden screen fill a console with dots, draw the
 * box and compare every cell with the same dots plus the expected rows, so a stray write outside
 * the box fails too. The last test instead runs the drawing to its end and searches the output for
 * the error report.
 */
#include "menu/menu_box.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/text_screen.h"
#include "support/golden_screen.h"
#include "support/test_console.h"
#include "support/text.h"

namespace vorna {
namespace {

using testing::GoldenScreen;
using testing::same_screen;

using testing::repeat;

// A screen of dots in light grey, so every cell the box leaves alone shows.
void fill_with_dots(testing::TestConsole& t) {
  console::clear_screen(*t);
  t.console.screen.cells.fill(platform::Cell{'.', 0x07});
}

GoldenScreen dots() {
  GoldenScreen golden(0x07);
  for (int row = 1; row <= 25; ++row) golden.put(row, 1, std::string(80, '.'), 0x07);
  return golden;
}

// With top_row 4 the frame's top is on row 4, the entries on rows 5 to 8 and the bottom on row 9.
// Foreground 1 on background 15 is expected as attribute 0x71, so the background reaches the cells
// as 7.
menu::MenuLayout layout_with_style(float style) {
  return {.style = style,
          .foreground = 1,
          .background = 15,
          .top_row = 4,
          .left_column = 28,
          .first_item_row = 5};
}

// Each entry is 23 characters wide, like the rule between two corners; with a side at both ends a
// row is 25 wide and covers columns 28 to 52.
const char* const kEntries[] = {"    Send to Node 1     ", "    Send to Node 2     ",
                                "    Send to Node 3     ", "    [Esc] to Abort     "};

TEST(MenuBox, DrawsEachFrameStyle) {
  struct Case {
    float style;
    std::string top, side, bottom;
  };
  const Case cases[] = {
      {1, "┌" + repeat("─", 23) + "┐", "│", "└" + repeat("─", 10) + " VORNA v1.0 ─┘"},
      {2, "╔" + repeat("═", 23) + "╗", "║", "╚" + repeat("═", 10) + "╡VORNA v1.0╞═╝"},
      {3, "╓" + repeat("─", 23) + "╖", "║", "╙" + repeat("─", 10) + " VORNA v1.0 ─╜"},
      {4, "╒" + repeat("═", 23) + "╕", "│", "╘" + repeat("═", 10) + " TANVEL v1.0═╛"},
      // 2.0000001 is exactly 2 in single precision.
      {2.0000001f, "╔" + repeat("═", 23) + "╗", "║", "╚" + repeat("═", 10) + "╡VORNA v1.0╞═╝"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    testing::TestConsole t;
    fill_with_dots(t);
    menu::draw_menu_box(*t, layout_with_style(c.style));

    GoldenScreen golden = dots();
    golden.put(4, 28, c.top, 0x71);
    for (int i = 0; i < 4; ++i) golden.put(5 + i, 28, c.side + kEntries[i] + c.side, 0x71);
    golden.put(9, 28, c.bottom, 0x71);
    EXPECT_TRUE(same_screen(golden, t.console.screen.cells));
    // A frame character takes three bytes in the UTF-8 literals above, so a size of 25 also shows
    // that these rows hold one byte for each cell.
    for (const auto& row : menu::box_rows(layout_with_style(c.style)).rows)
      EXPECT_EQ(row.size(), 25u);
    EXPECT_EQ(t.console.screen.cursor_row, 10);
    EXPECT_EQ(t.console.screen.cursor_column, 1);
  }
}

TEST(MenuBox, AnyOtherStyleDrawsTheBareEntriesAndNoFrame) {
  // 2.0000002 is stored as the next single-precision value above 2, and 2.5 would round to 2, so
  // these two show that the style is compared exactly, not rounded first as rows, columns and
  // colours are.
  for (float style : {0.0f, 5.0f, 2.5f, 2.0000002f, -1.0f}) {
    SCOPED_TRACE(style);
    testing::TestConsole t;
    fill_with_dots(t);
    menu::draw_menu_box(*t, layout_with_style(style));

    // The frame rows only end a line; the entries start at left_column itself.
    GoldenScreen golden = dots();
    for (int i = 0; i < 4; ++i) golden.put(5 + i, 28, kEntries[i], 0x71);
    EXPECT_TRUE(same_screen(golden, t.console.screen.cells));
    const menu::BoxRows box = menu::box_rows(layout_with_style(style));
    EXPECT_EQ(box.side, "");
    EXPECT_EQ(box.rows[0], "");
    EXPECT_EQ(box.rows[5], "");
    EXPECT_EQ(t.console.screen.cursor_row, 10);
  }
}

TEST(MenuBox, RoundsEverySumHalfToEven) {
  // Each row is top_row + i rounded after the sum: 4.5, 5.5, 6.5 ... give
  // 4, 6, 6, 8, 8, 10, so later rows land on earlier ones. 27.5 gives column
  // 28 and a foreground of 1.5 gives colour 2.
  testing::TestConsole t;
  fill_with_dots(t);
  menu::draw_menu_box(*t, {.style = 1,
                           .foreground = 1.5f,
                           .background = 15,
                           .top_row = 4.5f,
                           .left_column = 27.5f,
                           .first_item_row = 5});

  GoldenScreen golden = dots();
  golden.put(4, 28, "┌" + repeat("─", 23) + "┐", 0x72);
  // Entry 0 goes to row 6 first (5.5) and entry 1 replaces it (6.5); entry 3 replaces entry 2 on
  // row 8 the same way. Nothing lands on rows 5, 7 and 9, which keep their dots.
  golden.put(6, 28, std::string("│") + kEntries[1] + "│", 0x72);
  golden.put(8, 28, std::string("│") + kEntries[3] + "│", 0x72);
  golden.put(10, 28, "└" + repeat("─", 10) + " VORNA v1.0 ─┘", 0x72);
  EXPECT_TRUE(same_screen(golden, t.console.screen.cells));
}

TEST(MenuBox, ColumnHalfwayAboveAnEvenNumberRoundsDown) {
  testing::TestConsole t;
  fill_with_dots(t);
  menu::draw_menu_box(*t, layout_with_style(1));
  auto at_28 = t.console.screen.cells;

  testing::TestConsole u;
  fill_with_dots(u);
  auto layout = layout_with_style(1);
  // Half to even takes 28.5 down to 28, where rounding half up would give 29.
  layout.left_column = 28.5f;
  menu::draw_menu_box(*u, layout);
  EXPECT_EQ(u.console.screen.cells, at_28);
}

TEST(MenuBox, ValuesTheScreenRefusesEndThroughTheReport) {
  struct Case {
    const char* what;
    menu::MenuLayout layout;
  };
  // Rounding decides two of these: 15.5 becomes colour 16, one past the last, and 0.4 becomes
  // column 0, left of the first. The box at row 21 starts on the screen, but its bottom would need
  // row 21 + 5 = 26 of 25.
  const Case cases[] = {
      {"background 15.5 rounds to 16",
       {.style = 2, .foreground = 1, .background = 15.5f, .top_row = 4, .left_column = 28}},
      {"box below the text window",
       {.style = 2, .foreground = 1, .background = 15, .top_row = 21, .left_column = 28}},
      {"column 0",
       {.style = 2, .foreground = 1, .background = 15, .top_row = 4, .left_column = 0.4f}},
      {"not a number",
       {.style = 2, .foreground = 1, .background = 15, .top_row = 4, .left_column = NAN}},
      {"beyond any 16-bit value",
       {.style = 2, .foreground = 1e9f, .background = 15, .top_row = 4, .left_column = 28}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestConsole t({.stdout_console = false});
    EXPECT_TRUE(t.runs_to_end([&](console::Console& console) {
      console::clear_screen(console);
      menu::draw_menu_box(console, c.layout);
    }));
    EXPECT_NE(t.streams.output.find("Illegal function call"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorna
