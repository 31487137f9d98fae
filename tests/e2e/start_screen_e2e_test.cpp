// The real binary in a pseudo-terminal: the start-up screen as the terminal
// shows it, the exit status, and the terminal as it was left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "support/text.h"

namespace vorna::e2e {
namespace {

using testing::repeat;

const std::string kTitle = "VORNA v1.0 for RemoteAccess v2.xx by Quarnelbrook";
const std::string kInstruction =
    "Enter your Message below, do NOT exceed maximum line length, blank line to quit";

// Rows 1 to 5 as the terminal shows them; column 80 is a blank of the clear.
std::vector<std::string> expected_rows() {
  return {
      "┌" + repeat("─", 77) + "┐ ",
      "│" + std::string(15, ' ') + kTitle + std::string(13, ' ') + "│ ",
      "└" + repeat("─", 77) + "┘ ",
      kInstruction + " ",
      std::string(80, ' '),
  };
}

// The start-up screen stays while the first prompt waits for the message,
// with the cursor behind the prompt. The cursor comes last in a frame, so
// waiting for it also waits for the whole frame.
bool waits_at_first_prompt(PtyRun& run) {
  return run.wait_until([](const TerminalEmulator& screen) {
    auto cursor = screen.cursor();
    return screen.row_text(6).starts_with("1-> ") && cursor.row == 6 && cursor.column == 5;
  });
}

// Runs vorna to its end and checks what every run must leave behind.
void run_to_end(PtyRun& run) {
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "vorna did not end";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now())) << "terminal modes changed";
}

// An empty message, then Esc in the menu: the shortest way out.
void end_from_first_prompt(PtyRun& run) {
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text(5, "Send to Node 1"));
  run.send("\x1b");
  run_to_end(run);
}

TEST(StartScreenE2e, ShowsBannerAndInstructionInTheirColours) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path()});
  ASSERT_TRUE(waits_at_first_prompt(run));
  const auto& screen = run.screen();

  auto rows = expected_rows();
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(screen.row_text(row), rows[static_cast<std::size_t>(row - 1)]) << row;

  // Blue on light grey banner, magenta on black instruction; column 80 keeps
  // the clear's light grey on black.
  struct Expected {
    int row, first, last, fg, bg;
  };
  for (auto [row, first, last, fg, bg] :
       {Expected{1, 1, 79, 1, 7}, Expected{2, 1, 79, 1, 7}, Expected{3, 1, 79, 1, 7},
        Expected{4, 1, 79, 5, 0}, Expected{1, 80, 80, 7, 0}, Expected{4, 80, 80, 7, 0},
        Expected{5, 1, 80, 7, 0}}) {
    for (int column = first; column <= last; ++column) {
      auto cell = screen.cell(row, column);
      // A blank shows only its background: its foreground is not kept.
      if (cell.glyph != U' ') {
        ASSERT_EQ(cell.fg_pc(), fg) << row << "," << column;
      }
      ASSERT_EQ(cell.bg_pc(), bg) << row << "," << column;
      ASSERT_FALSE(cell.blink) << row << "," << column;
    }
  }

  auto cursor = screen.cursor();
  EXPECT_EQ(cursor.row, 6);
  EXPECT_EQ(cursor.column, 5);
  EXPECT_TRUE(cursor.visible);
  end_from_first_prompt(run);
}

// The same screen whatever the terminal; where colours exist they map to the
// same PC colours (8-colour terminals too: the banner uses no bright colour).
TEST(StartScreenE2e, LooksTheSameOnEveryKnownTerminal) {
  struct Case {
    const char* term;
    bool colours;
  };
  for (auto [term, colours] : {Case{"xterm", true}, Case{"tmux-256color", true},
                               Case{"screen", true}, Case{"linux", true}, Case{"vt100", false}}) {
    SCOPED_TRACE(term);
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .term = term});
    ASSERT_TRUE(waits_at_first_prompt(run));
    auto rows = expected_rows();
    for (int row = 1; row <= 5; ++row)
      EXPECT_EQ(run.screen().row_text(row), rows[static_cast<std::size_t>(row - 1)]);
    auto banner = run.screen().cell(2, 20);
    EXPECT_EQ(banner.fg_pc(), colours ? 1 : -1);
    EXPECT_EQ(banner.bg_pc(), colours ? 7 : -1);
    EXPECT_EQ(run.screen().cursor().row, 6);
    EXPECT_TRUE(run.screen().cursor().visible);
    end_from_first_prompt(run);
  }
}

// A locale without UTF-8: the frame comes from the terminal's line-drawing
// set, the texts stay as they are.
TEST(StartScreenE2e, DrawsTheFrameWithLineDrawingWithoutUtf8) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .lang = "C"});
  ASSERT_TRUE(waits_at_first_prompt(run));
  auto rows = expected_rows();
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(run.screen().row_text(row), rows[static_cast<std::size_t>(row - 1)]) << row;
  end_from_first_prompt(run);
  EXPECT_EQ(run.output().find("\xE2\x94"), std::string::npos) << "UTF-8 sent to a C locale";
}

// Standard output redirected: the texts go there as plain bytes; the
// terminal shows only the cleared screen.
TEST(StartScreenE2e, RedirectedStandardOutputGetsTheTexts) {
  TempDir dir;
  configure(dir);
  auto out_file = dir.path() / "out.txt";
  // An empty message and Esc, from standard input.
  PtyRun run({.directory = dir.path(), .stdin_bytes = "\r\x1b", .stdout_file = out_file});
  run_to_end(run);

  std::ifstream in(out_file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string rule(77, '\xC4');
  std::string expected = "\xDA" + rule + "\xBF\r\n\xB3" + std::string(15, ' ') + kTitle +
                         std::string(13, ' ') + "\xB3\r\n\xC0" + rule + "\xD9\r\n" + kInstruction +
                         "\r\n\r\n";
  EXPECT_EQ(bytes.str().substr(0, expected.size()), expected);
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(run.screen().row_text(row), std::string(80, ' '));
}

// No terminal at all (cron, CI): the program runs on its model and ends.
TEST(StartScreenE2e, RunsWithoutAnyTerminal) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    execl(VORNA_BINARY, VORNA_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_NE(text.find(kInstruction + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vorna::e2e
