// Crafted terminal descriptions, compiled by tic into a database of the
// test's own: a parameterised capability that cannot take the numbers the
// display passes is treated as missing, and none can crash it.
#include "platform/terminfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/terminal_capabilities.h"
#include "support/temp_dir.h"

namespace vorna::platform {
namespace {

// A terminfo database holding the entries of `source`, in force (TERMINFO)
// while it lives.
class CraftedDatabase {
 public:
  explicit CraftedDatabase(const std::string& source) {
    dir_.write("crafted.src", source);
    std::string command =
        "tic -x -o '" + dir_.path().string() + "' '" + (dir_ / "crafted.src") + "' 2>&1";
    compiled_ = std::system(command.c_str()) == 0;
    setenv("TERMINFO", dir_.path().c_str(), 1);
  }
  ~CraftedDatabase() { unsetenv("TERMINFO"); }
  CraftedDatabase(const CraftedDatabase&) = delete;
  CraftedDatabase& operator=(const CraftedDatabase&) = delete;
  bool compiled() const { return compiled_; }

 private:
  testing::TempDir dir_;
  bool compiled_ = false;
};

// Each capability of one entry, filled in with the numbers the display
// passes, or missing where it does not fit them. The letters of variables
// (%Ps), character constants (%'s') and flags (%:-3d) are no string
// parameters; %+ adds.
TEST(Terminfo, ACapabilityThatDoesNotFitTheCallIsMissing) {
  CraftedDatabase db(
      "crafted|every kind of parameter,\n"
      "\tam, colors#8, cols#80, lines#24,\n"
      "\tcup=\\E[%p1%s;%p2%sH, hpa=\\E[%p2%dG, vpa=\\E[%i%p1%dd,\n"
      "\tsetaf=\\E[3%p1%sm, setab=\\E[4%p1%lm, ech=\\E[%p1%10sX,\n"
      "\tcuf=\\E[%p1%Ps%gs%dC, cub=\\E[%p1%:-3dD, cud=\\E[%p1%{1}%+%dB,\n"
      "\tcuu=\\E[%'s'%p1%dA, Ss=\\E[%p1%s q, sgr0=\\E[m, clear=\\E[H\\E[J,\n");
  ASSERT_TRUE(db.compiled());
  auto entry = Terminfo::load("crafted", -1);
  ASSERT_TRUE(entry);
  struct Case {
    const char* name;
    int first;
    std::string filled;  // "" where the capability counts as missing
  };
  const Case cases[] = {
      {"hpa", 4, ""},           // reads a second number, of a call that passes one
      {"vpa", 4, "\033[5d"},    //
      {"setaf", 1, ""},         // %s
      {"setab", 1, ""},         // %l
      {"ech", 3, ""},           // %s with a width
      {"Ss", 2, ""},            // %s
      {"cuf", 5, "\033[5C"},    // a variable named s
      {"cub", 7, "\033[7  D"},  // a flag after ':'
      {"cud", 4, "\033[5B"},    // %+ adds
      {"cuu", 2, "\033[2A"},    // a character constant 's', pushed and left
  };
  for (const auto& c : cases) EXPECT_EQ(entry->format(c.name, c.first), c.filled) << c.name;
  EXPECT_EQ(entry->format("cup", 1, 2), "");
  EXPECT_FALSE(entry->can_place_cursor());
}

// A terminal that places the cursor but whose colours and cursor styles
// take string parameters: the display uses it without them (read as they
// stand, they made tiparm take a number for a pointer).
TEST(Terminfo, ColoursAndCursorStylesThatTakeStringsAreLeftOut) {
  CraftedDatabase db(
      "crafted|colours and styles of strings,\n"
      "\tam, bce, colors#256, cols#80, lines#24,\n"
      "\tcup=\\E[%i%p1%d;%p2%dH, setaf=\\E[38;5;%p1%sm, setab=\\E[48;5;%p1%sm,\n"
      "\tSs=\\E[%p1%s q, Se=\\E[2 q, sgr0=\\E[m, clear=\\E[H\\E[J, civis=\\E[?25l,\n"
      "\tcnorm=\\E[?25h,\n");
  ASSERT_TRUE(db.compiled());
  auto entry = Terminfo::load("crafted", -1);
  ASSERT_TRUE(entry);
  ASSERT_TRUE(entry->can_place_cursor());
  auto caps = read_capabilities(*entry);
  EXPECT_EQ(caps.depth, ColourDepth::none);
  EXPECT_EQ(caps.setaf[1], "");
  EXPECT_EQ(caps.underline_cursor, "");
  EXPECT_EQ(caps.block_cursor, "");
  EXPECT_EQ(caps.cursor_style(2), "");
  EXPECT_EQ(caps.cursor_address(3, 5), "\033[3;5H");
}

}  // namespace
}  // namespace vorna::platform
