// The real binary on the terminals a sysop meets off the usual path: no
// terminfo entry, no cursor addressing, no colours, 24 rows, too small.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"

namespace vorna::e2e {
namespace {

const std::string kBannerTop = "┌───";
const std::string kBannerTitle = "│               VORNA";

bool at_first_prompt(PtyRun& run) {
  return run.wait_until([](const TerminalEmulator& s) {
    return s.row_text(6).starts_with("1-> ") && s.cursor().row == 6 && s.cursor().column == 5;
  });
}

// An empty message, then Esc in the menu: the shortest way out.
void leave_from_first_prompt(PtyRun& run, int menu_row = 5) {
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text(menu_row, "Send to Node 1"));
  run.send(keys::kEsc);
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

// DECSCUSR anywhere in `out`: ESC [ digit space q.
bool sets_a_cursor_style(std::string_view out) {
  for (auto at = out.find("\x1b["); at != std::string_view::npos; at = out.find("\x1b[", at + 1))
    if (out.substr(at + 3, 2) == " q" && at + 2 < out.size() && std::isdigit(out[at + 2]))
      return true;
  return false;
}

TEST(TerminalsE2e, DrawsWithoutATerminfoEntry) {
  for (const char* term : {"", "no-such-terminal", "xterm-kitty-not-installed"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .term = term});
    ASSERT_TRUE(at_first_prompt(run));
    EXPECT_TRUE(run.screen().row_text(1).starts_with(kBannerTop));
    EXPECT_EQ(run.screen().cell(2, 2).fg_pc(), 1);
    EXPECT_EQ(run.screen().cell(2, 2).bg_pc(), 7);
    leave_from_first_prompt(run);
  }
}

// Keys typed at a terminal that cannot show the screen: one line on stderr
// and an immediate end, before the settings file is even looked for.
TEST(TerminalsE2e, EndsAtOnceOnADumbTerminalWithKeysFromIt) {
  TempDir dir;  // no vorna.cfg: a run would stop on the settings error
  PtyRun run({.directory = dir.path(), .term = "dumb"});
  auto status = run.wait_for_exit(2s);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(run.output(),
            "vorna: TERM=dumb cannot place the cursor; vorna needs a full-screen terminal\r\n");
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// With keys on standard input the program runs on its screen model.
TEST(TerminalsE2e, RunsOnTheModelOnADumbTerminalWithKeysFromStandardInput) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .term = "dumb", .stdin_bytes = "Hi\r\r\r"});
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_NE(dir.read("NODES/NODE1.RA").find("Hi\r\n"), std::string::npos);
}

// The menu after an empty message; entries on rows 5 to 7, columns 29 on.
TEST(TerminalsE2e, ShowsTheLightBarInReverseVideoWithoutColours) {
  for (const char* term : {"vt100", "xterm-mono"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .term = term});
    ASSERT_TRUE(at_first_prompt(run));
    EXPECT_TRUE(run.screen().cell(1, 1).reverse) << "the banner";
    EXPECT_FALSE(run.screen().cell(4, 1).reverse) << "the instruction";
    run.send("\r");
    ASSERT_TRUE(run.wait_for_text(5, "Send to Node 1"));
    auto bar_on = [](int row) {
      return [row](const TerminalEmulator& s) {
        return s.cell(row, 29).reverse != s.cell(row == 5 ? 6 : 5, 29).reverse;
      };
    };
    ASSERT_TRUE(run.wait_until(bar_on(5)));
    bool bar_reverse = run.screen().cell(5, 29).reverse;
    run.send(keys::kDown);
    ASSERT_TRUE(run.wait_until([&](const TerminalEmulator& s) {
      return s.cell(6, 29).reverse == bar_reverse && s.cell(5, 29).reverse != bar_reverse;
    }));
    // vt100 has no way to hide it.
    if (std::string_view(term) == "xterm-mono") {
      EXPECT_FALSE(run.screen().cursor().visible);
    }
    run.send(keys::kEsc);
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status && status->exited);
  }
}

// Typing sets the underline cursor; the end gives back the terminal's own
// style and switches Alt keys back.
TEST(TerminalsE2e, GivesBackTheCursorStyleAndAltKeys) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .term = "xterm"});
  ASSERT_TRUE(at_first_prompt(run));
  EXPECT_NE(run.output().find("\x1b[?1036h"), std::string::npos);
  EXPECT_NE(run.output().find("\x1b[4 q"), std::string::npos);
  leave_from_first_prompt(run);
  const auto& out = run.output();
  auto reset = out.rfind("\x1b[0 q");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_GT(reset, out.rfind("\x1b[4 q"));
  EXPECT_GT(out.rfind("\x1b[?1036l"), out.rfind("\x1b[?1036h"));
  EXPECT_EQ(out.find("\x1b[2 q"), std::string::npos) << "no fixed block at the end";
}

TEST(TerminalsE2e, SendsNoCursorStyleOrAltModeTheTerminalLacks) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .term = "vt100"});
  ASSERT_TRUE(at_first_prompt(run));
  leave_from_first_prompt(run);
  EXPECT_FALSE(sets_a_cursor_style(run.output()));
  EXPECT_EQ(run.output().find("\x1b[?1036"), std::string::npos);
}

// 80 x 24: the label line of Ctrl-T takes the last row and the screen shows
// rows 2 to 25 until it is switched off again.
TEST(TerminalsE2e, ShowsTheLabelLineOn80x24) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .rows = 24});
  ASSERT_TRUE(at_first_prompt(run));
  EXPECT_TRUE(run.screen().row_text(1).starts_with(kBannerTop));
  run.send("\x14");
  ASSERT_TRUE(run.wait_for_text(24, "1       2       3"));
  EXPECT_TRUE(run.screen().row_text(1).starts_with(kBannerTitle));
  EXPECT_EQ(run.screen().cursor().row, 5);
  run.send("Typed");
  ASSERT_TRUE(run.wait_for_text(5, "1-> Typed"));
  run.send("\x14");
  ASSERT_TRUE(run.wait_for_text(1, kBannerTop));
  EXPECT_TRUE(run.screen().row_text(6).starts_with("1-> Typed"));
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text(7, "2-> "));
  leave_from_first_prompt(run, 6);
}

// Below 80 x 24 the last row that fits says what is needed; growing the
// terminal brings the whole screen back.
TEST(TerminalsE2e, SaysWhichSizeItNeedsOnASmallTerminal) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .rows = 20, .columns = 60});
  ASSERT_TRUE(run.wait_for_text(20, " vorna needs 80 x 24, has 60 x 20 "));
  EXPECT_TRUE(run.screen().cell(20, 1).reverse);
  EXPECT_TRUE(run.screen().row_text(4).starts_with("Enter your Message"));
  run.resize(25, 80);
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) {
    return s.row_text(25) == std::string(80, ' ') && s.row_text(20) == std::string(80, ' ') &&
           s.row_text(3).ends_with("┘ ");
  }));
  EXPECT_FALSE(run.screen().cell(20, 1).reverse);
  run.resize(20, 60);
  ASSERT_TRUE(run.wait_for_text(20, " vorna needs 80 x 24, has 60 x 20 "));
  run.resize(25, 80);
  ASSERT_TRUE(run.wait_until(
      [](const TerminalEmulator& s) { return s.row_text(20) == std::string(80, ' '); }));
  leave_from_first_prompt(run);
}

}  // namespace
}  // namespace vorna::e2e
