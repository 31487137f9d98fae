// The terminal session and the crash restore, each in a child process whose
// controlling terminal is a fresh pty.
#include "platform/tty_session.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "e2e/child_terminal.h"
#include "e2e/pty_harness.h"
#include "platform/display.h"
#include "platform/signals.h"

namespace vorna::e2e {
namespace {

void say(int fd, std::string_view text) {
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

// Keys arrive as bytes: Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-V and Ctrl-\ are
// not acted on by the terminal, and Enter is CR.
int echo_keys_in_raw_mode() {
  auto session = platform::TtySession::open();
  if (!session) return 3;
  say(session->fd(), "ready\r\n");
  std::string seen;
  for (char byte = 0; byte != 'x';) {
    if (read(session->fd(), &byte, 1) != 1) return 4;
    seen += std::to_string(static_cast<unsigned char>(byte)) + " ";
  }
  say(session->fd(), "got " + seen + "\r\n");
  session->restore();
  session->restore();
  return 0;
}

TEST(TtySession, PassesEveryKeyAsItsByteAndRestoresOnce) {
  PtyRun run(echo_keys_in_raw_mode);
  ASSERT_TRUE(run.wait_for_text(1, "ready"));
  auto raw = run.modes_now();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);

  run.send("\x03\x13\x11\x1a\x16\x1c\rx");
  ASSERT_TRUE(run.wait_for_text(2, "got 3 19 17 26 22 28 13 120"));
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

// SIGTERM and SIGHUP are only recorded: the program sees them at its next
// wait and ends in order, restoring the terminal itself.
int wait_for_stop_signal() {
  platform::install_signal_handlers();
  auto session = platform::TtySession::open();
  if (!session) return 3;
  say(session->fd(), "ready\r\n");
  while (!platform::stop_signal_received()) pause();
  session->restore();
  return 0;
}

TEST(TtySession, StopSignalsAreRecordedForAnOrderlyEnd) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    PtyRun run(wait_for_stop_signal);
    ASSERT_TRUE(run.wait_for_text(1, "ready"));
    run.signal(signal_number);
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited) << "killed by " << status->signal;
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  }
}

// A crash with the terminal raw and the keypad switched: the handler puts
// the modes back, resets the display state, and the signal still kills.
// `answer`: what the terminal answered to the cursor style query.
int crash_with(int signal_number, std::string_view answer = {}) {
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  auto terminal = open_child_terminal({.reads_answers = !answer.empty()});
  if (!terminal) return 3;
  terminal->display->start();
  if (!answer.empty()) terminal->display->answers().took(platform::scan_answer(answer, true));
  platform::CellGrid cells;
  cells.fill({'X', 0x9E});
  terminal->display->present(cells, {1, 1, platform::CursorLook::underline});
  std::raise(signal_number);
  return 5;
}

TEST(TtySession, CrashSignalsRestoreTheTerminalAndStillKill) {
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(signal_number);
    PtyRun run([signal_number] { return crash_with(signal_number); });
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->exited) << "exit code " << status->code;
    EXPECT_EQ(status->signal, signal_number);
    EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
    // sgr0, cnorm, rmkx of xterm-256color, Alt keys back; no style was set,
    // since the terminal told none.
    EXPECT_TRUE(run.output().ends_with(
        "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r"));
    EXPECT_TRUE(run.screen().cursor().visible);
  }
  // The style the terminal reported is the one given back. The answer is
  // the test's own: the emulator's could come after the crash gave the
  // modes back, and be echoed.
  PtyRun run([] { return crash_with(SIGSEGV, "\x1bP1$r3 q\x1b\\"); }, {.answers = false});
  ASSERT_TRUE(run.wait_for_exit().has_value());
  EXPECT_TRUE(run.output().ends_with("\x1b[?25h\x1b[3 q\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r"));
}

// A crash soon after the start, with the answers to the query still on
// their way: the handler reads them before it gives the modes back, so
// the shell neither echoes nor reads them. No style was set before the
// terminal told its own, so none is sent.
int crash_before_the_answers() {
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  auto terminal = open_child_terminal({.reads_answers = true});
  if (!terminal) return 3;
  terminal->display->start();
  platform::CellGrid cells;
  cells.fill({'X', 0x1E});
  terminal->display->present(cells, {1, 1, platform::CursorLook::underline});
  say(terminal->session->fd(), "\x1b[2;1Hasked");
  std::raise(SIGSEGV);
  return 5;
}

TEST(TtySession, ACrashReadsTheAnswersStillDueBeforeItGivesTheTerminalBack) {
  PtyRun run(crash_before_the_answers, {.answers = false});
  ASSERT_TRUE(run.wait_for_text(2, "asked"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.send("\x1bP1$r3 q\x1b\\");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.send("\x1b[?64;1;2c");
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGSEGV);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  EXPECT_EQ(run.unread_input(), "");
  EXPECT_EQ(run.output().find("^["), std::string::npos) << "an answer echoed";
  EXPECT_TRUE(run.output().ends_with("\x1b[?1036l\x1b[?1036r"));
  EXPECT_EQ(run.output().find("\x1b[3 q"), std::string::npos);
  EXPECT_EQ(run.output().find("\x1b[4 q"), std::string::npos);
}

// The end gives the terminal back once, all of it: the display's part (its
// cursor, attributes, cursor style, keypad, Alt keys), then the modes. A
// crash after it finds nothing armed and writes nothing more.
int end_then_crash() {
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  auto terminal = open_child_terminal();
  if (!terminal) return 3;
  terminal->display->start();
  platform::CellGrid cells;
  cells.fill({'X', 0x1E});
  terminal->display->present(cells, {4, 2, platform::CursorLook::underline});
  terminal->session->restore();
  terminal->session->restore();
  say(STDOUT_FILENO, "[ended]");
  std::raise(SIGSEGV);
  return 5;
}

TEST(TtySession, TheEndGivesEverythingBackOnceAndDisarmsTheCrashRestore) {
  PtyRun run(end_then_crash);
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGSEGV);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  constexpr std::string_view kGivenBack =
      "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r";
  auto out = run.output();
  EXPECT_TRUE(out.ends_with(std::string(kGivenBack) + "[ended]"));
  EXPECT_EQ(out.find(kGivenBack), out.rfind(kGivenBack)) << "given back once";
  EXPECT_EQ(run.screen().cursor().row, 4);
}

}  // namespace
}  // namespace vorna::e2e
