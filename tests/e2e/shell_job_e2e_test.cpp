// The program as a job of an interactive shell: started in a process group
// of its own in the terminal's foreground, stopped and continued with `fg`,
// and what it leaves in the terminal for the shell once it ends. The shell
// here is a small one of the test's own that does what job-control shells do.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"

namespace vorna::e2e {
namespace {

void say(std::string_view text) {
  ssize_t ignored = write(STDOUT_FILENO, text.data(), text.size());
  (void)ignored;
}

// One line typed at the shell (its terminal is in its own, canonical modes).
void read_command() {
  char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
  }
}

// Runs vorna as a job. When the job stops, the shell takes the terminal,
// says whether the modes were given back, puts its own modes back (as bash
// does for a stopped job) and continues the job in the foreground at the next
// line typed ("fg"). When the job ends it says how many bytes of input were
// left unread for it. `keys_from_pipe`: standard input is a pipe that stays
// open and never carries a byte (as `sleep 30 | vorna`).
int run_as_job(bool keys_from_pipe) {
  termios shell_modes{};
  tcgetattr(STDIN_FILENO, &shell_modes);
  std::signal(SIGTTOU, SIG_IGN);  // the shell sets the foreground from the background
  int keys[2] = {-1, -1};
  if (keys_from_pipe && pipe(keys) != 0) return 120;
  pid_t job = fork();
  if (job < 0) return 121;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    std::signal(SIGTTOU, SIG_DFL);
    if (keys_from_pipe) {
      dup2(keys[0], STDIN_FILENO);
      close(keys[0]);
      close(keys[1]);
    }
    execl(VORNA_BINARY, VORNA_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);
  if (keys_from_pipe) close(keys[0]);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return 122;
    }
    tcsetpgrp(STDIN_FILENO, getpgrp());
    if (WIFSTOPPED(status)) {
      termios found{};
      tcgetattr(STDIN_FILENO, &found);
      // Its own modes before the note, which the test answers with "fg":
      // typed into raw modes, its CR would never end the line.
      tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
      say("\r\n[stopped by " + std::to_string(WSTOPSIG(status)) + ", modes " +
          (same_modes(found, shell_modes) ? "given back" : "left raw") + "]\r\n");
      read_command();
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
      continue;
    }
    int unread = -1;
    ioctl(STDIN_FILENO, FIONREAD, &unread);
    say("\r\n[ended, " + std::to_string(unread) + " bytes unread]\r\n");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

struct JobScene {
  JobScene() { configure(dir); }
  std::string node_file() const { return dir.read("NODES/NODE1.RA"); }
  bool no_node_file() const { return !dir.exists("NODES/NODE1.RA"); }
  TempDir dir;
};

// The first row that holds `text`; 0 when none does.
int row_of(const TerminalEmulator& screen, std::string_view text) {
  for (int row = 1; row <= screen.rows(); ++row)
    if (screen.row_text(row).find(text) != std::string::npos) return row;
  return 0;
}

bool screen_holds(const TerminalEmulator& screen, std::string_view text) {
  return row_of(screen, text) != 0;
}

std::vector<std::string> rows_of(const TerminalEmulator& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.rows(); ++row) rows.push_back(screen.row_text(row));
  return rows;
}

bool is_raw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// Stops the job with `stop_signal`, checks what the shell found, types fg,
// and waits until the whole screen is the program's again, cursor and all.
void stop_and_continue(PtyRun& run, int stop_signal, std::string_view modes_found) {
  run.settle();  // the whole screen, to compare the redraw with
  auto before = rows_of(run.screen());
  auto cursor = run.screen().cursor();
  run.signal_foreground(stop_signal);
  std::string note = "[stopped by " + std::to_string(stop_signal) + ", modes ";
  ASSERT_TRUE(run.wait_until([&](const TerminalEmulator& s) { return screen_holds(s, note); }));
  EXPECT_TRUE(screen_holds(run.screen(), note + std::string(modes_found) + "]"));
  run.send("fg\r");
  ASSERT_TRUE(run.wait_until([&](const TerminalEmulator& s) {
    return rows_of(s) == before && s.cursor().row == cursor.row &&
           s.cursor().column == cursor.column && s.cursor().visible == cursor.visible;
  })) << "the screen was not drawn again";
  EXPECT_TRUE(is_raw(run.modes_now())) << "the terminal was not taken back";
}

TEST(ShellJobE2e, SuspendGivesTheTerminalBackAndResumeRedrawsAll) {
  JobScene setup;
  // The user's style, a blinking underline, against the editor's steady one.
  PtyRun run([] { return run_as_job(false); },
             {.directory = setup.dir.path(), .terminal_setup = "\x1b[3 q"});
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("Half a li");
  ASSERT_TRUE(run.wait_for_text(6, "1-> Half a li"));
  run.signal_foreground(SIGTSTP);
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) {
    return screen_holds(s, "[stopped by " + std::to_string(SIGTSTP));
  }));
  EXPECT_TRUE(screen_holds(run.screen(), "modes given back]"));
  EXPECT_TRUE(run.screen().cursor().visible);
  EXPECT_EQ(run.screen().cursor().shape, 2);
  EXPECT_TRUE(run.screen().cursor().blinks) << "the user's style while stopped";
  // The display's reset (keypad mode off, among others) came before the shell's words.
  auto note_at = run.output().find("[stopped by");
  EXPECT_NE(run.output().rfind("\x1b[?1l\x1b>", note_at), std::string::npos);

  run.send("fg\r");
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) {
    return !screen_holds(s, "stopped") && s.row_text(6).starts_with("1-> Half a li ");
  }));
  EXPECT_TRUE(is_raw(run.modes_now()));
  EXPECT_EQ(run.screen().cursor().row, 6);
  EXPECT_EQ(run.screen().cursor().column, 14);
  EXPECT_TRUE(run.screen().cursor().visible);  // the editor's cursor, shown again
  EXPECT_FALSE(run.screen().cursor().blinks);

  // Enter is CR again: the line ends, the message goes out.
  run.send("ne\r\r");
  ASSERT_TRUE(
      run.wait_until([](const TerminalEmulator& s) { return screen_holds(s, "Send to Node 1"); }));
  stop_and_continue(run, SIGTSTP, "given back");  // in the menu as well
  run.send("1");
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) { return screen_holds(s, "[ended"); }));
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  EXPECT_NE(setup.node_file().find("\r\nHalf a line\r\n"), std::string::npos);
}

// A stop while the answers to the start-up queries are still on their way:
// they are read before the terminal goes back to the shell, which neither
// echoes nor reads them, and the style they report is the one given back.
TEST(ShellJobE2e, AStopReadsTheAnswersStillDueFirst) {
  JobScene setup;
  PtyRun run([] { return run_as_job(false); }, {.directory = setup.dir.path(), .answers = false});
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.signal_foreground(SIGTSTP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.send("\x1bP1$r3 q\x1b\\\x1b[?64;1c");
  ASSERT_TRUE(
      run.wait_until([](const TerminalEmulator& s) { return screen_holds(s, "[stopped"); }));
  run.send("fg\r");
  ASSERT_TRUE(
      run.wait_until([](const TerminalEmulator& s) { return !screen_holds(s, "stopped"); }));
  run.send("Hi\r\r1");
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) { return screen_holds(s, "[ended"); }));
  EXPECT_TRUE(screen_holds(run.screen(), "[ended, 0 bytes unread]"));
  EXPECT_EQ(run.output().find("^["), std::string::npos) << "an answer echoed";
  EXPECT_EQ(run.output().substr(run.output().rfind(" q") - 3, 5), "\x1b[3 q");
  EXPECT_NE(setup.node_file().find("\r\nHi\r\n"), std::string::npos);
}

// SIGSTOP cannot be caught: the terminal stays raw while stopped, the shell
// puts its own modes back, and the continue has to take the terminal again.
TEST(ShellJobE2e, ContinueAfterStopTakesTheTerminalAgain) {
  JobScene setup;
  PtyRun run([] { return run_as_job(false); }, {.directory = setup.dir.path()});
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("Hello\r\r");
  ASSERT_TRUE(
      run.wait_until([](const TerminalEmulator& s) { return screen_holds(s, "Send to Node 1"); }));
  stop_and_continue(run, SIGSTOP, "left raw");
  int second = row_of(run.screen(), "Send to Node 2");
  int column = static_cast<int>(run.screen().row_text(second).find("Send")) + 1;
  auto bar_colour = run.screen().cell(second - 1, column).bg_pc();
  run.send(keys::kDown);
  ASSERT_TRUE(run.wait_until([&](const TerminalEmulator& s) {
    return s.cell(second, column).bg_pc() == bar_colour;
  })) << "the bar did not move";
  run.send(keys::kEsc);
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  EXPECT_TRUE(setup.no_node_file());
}

// Ten lines fill the message, the 11th picks node 1 in the menu, and the
// 12th, long enough that the program cannot have read it whole, must not
// be left for the shell to run.
TEST(ShellJobE2e, PasteBeyondTheMessageLeavesNothingForTheShell) {
  JobScene setup;
  PtyRun run([] { return run_as_job(false); }, {.directory = setup.dir.path()});
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  std::string paste;
  for (int line = 1; line <= 10; ++line) paste += "Line " + std::to_string(line) + "\r";
  paste += "1\r";
  paste += "echo " + std::string(600, 'y') + "; touch pwned\r";
  run.send(paste);
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) { return screen_holds(s, "[ended"); }));
  EXPECT_TRUE(screen_holds(run.screen(), "[ended, 0 bytes unread]"));
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(setup.node_file().find("\r\nLine 10\r\n"), std::string::npos);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

// Keys from a pipe: the terminal keeps its modes, so Ctrl-C typed there is
// SIGINT from the terminal itself, the break key.
TEST(ShellJobE2e, CtrlCAtTheTerminalBreaksWithKeysFromAPipe) {
  JobScene setup;
  PtyRun run([] { return run_as_job(true); }, {.directory = setup.dir.path()});
  ASSERT_TRUE(run.wait_for_text(6, "1-> "));
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now())) << "the terminal was made raw";
  run.send(keys::kCtrlC);
  // The terminal's own echo of the key (^C) may stand before it.
  ASSERT_TRUE(run.wait_for_text(6, "*Break*"));
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  EXPECT_TRUE(run.screen().cursor().visible);
  EXPECT_TRUE(setup.no_node_file());
}

}  // namespace
}  // namespace vorna::e2e
