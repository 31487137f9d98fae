// The keyboard behind a real terminal: the line editor runs in a child on
// the pty with the terminal key source, the terminal display and the
// terminal's raw mode, and the test types as a terminal does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/program_end.h"
#include "console/text_screen.h"
#include "e2e/child_terminal.h"
#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "platform/file_host.h"
#include "platform/std_streams.h"
#include "platform/terminal_key_source.h"

namespace vorna::e2e {
namespace {

// The child: one line read after "1-> " on row 6, then shown between '='
// signs on the row below, then the program's orderly end.
int edit_one_line() {
  auto terminal = open_child_terminal();
  if (!terminal) return 90;
  platform::TerminalKeySource keys(terminal->session->fd(),
                                   platform::terminfo_key_strings(terminal->terminfo));
  platform::PosixStandardStreams streams;
  platform::PosixFileHost files(platform::kProgramWaits);
  console::Console console({*terminal->display, keys, files, streams});
  console::run_to_end(console, [](console::Console& c) {
    console::start_text_screen(c);
    console::clear_screen(c);
    console::move_cursor(c, 6, 1);
    std::string line = console::read_line(c, "1-> ");
    console::print_line(c, "=" + line + "=");
    console::end_program(c);
  });
  terminal->session->restore();
  return 0;
}

// Types `keys` into the editor in one go and returns the row the result is
// shown on, after the child ended with status 0.
std::string edited(const std::string& keys, PtyOptions options = {}) {
  PtyRun run(edit_one_line, std::move(options));
  EXPECT_TRUE(run.wait_for_text(6, "1-> "));
  run.send(keys);
  auto status = run.wait_for_exit();
  EXPECT_TRUE(status && status->exited && status->code == 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  return run.screen().row_text(7);
}

// The ending drops keys typed before its wait, which the screen does not
// show the start of: a key is pressed until one is taken.
std::optional<ExitStatus> press_keys_until_exit(PtyRun& run) {
  for (int tries = 0; tries < 25; ++tries) {
    run.send("k");
    if (auto status = run.wait_for_exit(200ms)) return status;
  }
  return std::nullopt;
}

std::string shown(const std::string& line) {
  std::string text = "=" + line + "=";
  return text + std::string(80 - text.size(), ' ');
}

TEST(KeyboardE2e, CursorKeysInTheFormsTerminalsSend) {
  struct Case {
    const char* term;
    std::string keys;
    std::string line;
  };
  const std::vector<Case> cases{
      // xterm in keypad-transmit mode (SS3) and in normal mode (CSI).
      {"xterm-256color",
       "abcd" + std::string(keys::kLeft) + std::string(keys::kLeft) + "X" +
           std::string(keys::kHome) + "Y" + std::string(keys::kEnd) + "Z\r",
       "YbXdZ"},
      {"xterm-256color", "abcd\x1b[D\x1b[DX\x1b[HY\x1b[FZ\r", "YbXdZ"},
      // tmux and the Linux console: Home and End as CSI 1 ~ and CSI 4 ~.
      {"tmux-256color", "abcd\x1b[D\x1b[DX\x1b[1~Y\x1b[4~Z\r", "YbXdZ"},
      {"linux", "abcd\x1b[D\x1b[DX\x1b[1~Y\x1b[4~Z\r", "YbXdZ"},
      // Ctrl-Left twice, Ins, typing, Del.
      {"xterm-256color", "foo bar baz\x1b[1;5D\x1b[1;5D\x1b[2~X\x1b[3~\r", "foo Xar baz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(edited(c.keys, {.term = c.term}), shown(c.line));
  }
}

TEST(KeyboardE2e, PastedBurstArrivesWhole) {
  const std::string pasted = "The quick brown fox jumps over 13 dogs!!";
  ASSERT_EQ(pasted.size(), 40u);
  EXPECT_EQ(edited(pasted + "\r"), shown(pasted));
}

TEST(KeyboardE2e, AltCombinationRingsTheBellInsteadOfErasing) {
  PtyRun run(edit_one_line);
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("ab\x1bxc");  // Alt-X between the letters, as xterm sends it with metaSendsEscape
  ASSERT_TRUE(run.wait_for_text(6, "1-> abc"));
  std::size_t before = run.output().size();
  run.send("\x1b[1;3P");  // Alt-F1: a bell too
  ASSERT_TRUE(run.wait_until([&](const TerminalEmulator&) {
    return run.output().find('\a', before) != std::string::npos;
  }));
  run.send("\r");
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(run.screen().row_text(7), shown("abc"));
  EXPECT_EQ(std::count(run.output().begin(), run.output().end(), '\a'), 2);
}

TEST(KeyboardE2e, LoneEscErasesOnceItsTimeoutPasses) {
  PtyRun run(edit_one_line);
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("abc");
  ASSERT_TRUE(run.wait_for_text(6, "1-> abc"));
  run.send(keys::kEsc);
  ASSERT_TRUE(run.wait_until(
      [](const TerminalEmulator& s) { return s.row_text(6).starts_with("1->     "); }));
  run.send("d\r");
  ASSERT_TRUE(run.wait_for_exit());
  EXPECT_EQ(run.screen().row_text(7), shown("d"));
}

TEST(KeyboardE2e, CtrlCShowsBreakWaitsForAKeyAndRestores) {
  PtyRun run(edit_one_line);
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("abc");
  run.send(keys::kLeft);
  run.send(keys::kCtrlC);
  ASSERT_TRUE(run.wait_for_text(6, "1-> abc*Break*"));
  ASSERT_TRUE(run.wait_for_text(7, "Hit any key to return to system"));
  EXPECT_FALSE(run.wait_for_exit(300ms)) << "ended without waiting for a key";
  auto status = press_keys_until_exit(run);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  EXPECT_TRUE(run.screen().cursor().visible);
  EXPECT_EQ(run.screen().row_text(7).find('='), std::string::npos);  // the line was lost
}

TEST(KeyboardE2e, InterruptSignalIsTheBreakKey) {
  PtyRun run(edit_one_line);
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("xy");
  ASSERT_TRUE(run.wait_for_text(6, "1-> xy"));
  run.signal(SIGINT);
  ASSERT_TRUE(run.wait_for_text(6, "1-> xy*Break*"));
  auto status = press_keys_until_exit(run);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
}

TEST(KeyboardE2e, TerminateSignalEndsAtTheWaitWithoutAWord) {
  PtyRun run(edit_one_line);
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("xy");
  ASSERT_TRUE(run.wait_for_text(6, "1-> xy"));
  run.signal(SIGTERM);
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(run.screen().row_text(6).substr(0, 8), "1-> xy  ");
  EXPECT_EQ(run.screen().row_text(7), std::string(80, ' '));
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

// The program with standard output into a pipe whose reader is gone, as
// when the command it feeds has ended.
int run_into_closed_pipe() {
  int fds[2];
  if (pipe(fds) != 0) return 124;
  close(fds[0]);
  dup2(fds[1], STDOUT_FILENO);
  close(fds[1]);
  std::string binary = VORNA_BINARY;
  char* argv[] = {binary.data(), nullptr};
  execv(binary.c_str(), argv);
  return 127;
}

TEST(KeyboardE2e, OutputNobodyReadsIsIgnoredAndTheRunGoesOn) {
  TempDir dir;
  configure(dir);
  PtyRun run(run_into_closed_pipe, {.directory = dir.path()});
  // The start screen and the prompts go to the pipe: the first bytes on the
  // terminal show the program is up, in raw mode.
  ASSERT_TRUE(run.wait_until([&](const TerminalEmulator&) { return run.bytes_received() > 0; }));
  run.send("hi");
  ASSERT_TRUE(run.wait_for_text(1, "hi"));  // the echo stays on the screen
  run.send("\r\r");
  run.send(keys::kEsc);
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << "killed by " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

}  // namespace
}  // namespace vorna::e2e
