// The program on terminals whose descriptions were crafted to trip it: a
// parameterised capability that takes a string parameter is used as if the
// entry lacked it, so the program runs (or says it cannot) and never
// crashes. The entries are compiled by tic into a database of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCrafted =
    "crafted-colours|colours and cursor styles that take strings,\n"
    "\tam, bce, colors#256, cols#80, lines#25,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, setaf=\\E[38;5;%p1%sm, setab=\\E[48;5;%p1%sm,\n"
    "\tSs=\\E[%p1%s q, Se=\\E[2 q, sgr0=\\E[m, clear=\\E[H\\E[J,\n"
    "\tcivis=\\E[?25l, cnorm=\\E[?25h, el=\\E[K,\n"
    "crafted-cup|cursor addressing that takes strings,\n"
    "\tam, cols#80, lines#25,\n"
    "\tcup=\\E[%p1%s;%p2%sH, sgr0=\\E[m, clear=\\E[H\\E[J,\n";

// A database holding the crafted entries, in a directory of its own.
std::string crafted_database(const TempDir& dir) {
  dir.write("crafted.src", kCrafted);
  std::string command = "tic -x -o '" + (dir / "terminfo") + "' '" + (dir / "crafted.src") + "'";
  return std::system(command.c_str()) == 0 ? dir / "terminfo" : std::string();
}

TEST(CraftedTerminfoE2e, ColoursAndStylesOfStringsAreLeftOutAndTheMessageIsSent) {
  TempDir terminfo;
  std::string database = crafted_database(terminfo);
  ASSERT_FALSE(database.empty());
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(),
              .term = "crafted-colours",
              .environment = {"TERMINFO=" + database}});
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("Hello\r\r");
  ASSERT_TRUE(run.wait_for_text(5, "╔"));
  EXPECT_EQ(run.screen().cell(6, 33).fg, -1);  // no colours: the terminal's own
  run.send("1");
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited) << "signal " << (status ? status->signal : 0);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(dir.read("NODES/NODE1.RA"), testing::node_message({"Hello"}));
}

TEST(CraftedTerminfoE2e, CursorAddressingOfStringsCountsAsNone) {
  TempDir terminfo;
  std::string database = crafted_database(terminfo);
  ASSERT_FALSE(database.empty());
  TempDir dir;
  PtyRun run(
      {.directory = dir.path(), .term = "crafted-cup", .environment = {"TERMINFO=" + database}});
  auto status = run.wait_for_exit(2s);
  ASSERT_TRUE(status && status->exited) << "signal " << (status ? status->signal : 0);
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(run.output(),
            "vorna: TERM=crafted-cup cannot place the cursor; vorna needs a full-screen "
            "terminal\r\n");
}

}  // namespace
}  // namespace vorna::e2e
