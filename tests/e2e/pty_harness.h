// Runs the built vorna in a pseudo-terminal of 80 x 25 behind a terminal
// emulator, as a user at a terminal would run it.
//
//   e2e::PtyRun run({.directory = dir});            // TERM=xterm-256color, LANG=C.UTF-8
//   ASSERT_TRUE(run.wait_for_text(6, "1-> "));      // sync on the screen, never on sleeps
//   run.send("Hello\r");                            // bytes as the terminal sends them
//   run.send(e2e::keys::kDown);
//   auto status = run.wait_for_exit();              // drains what is left
//   EXPECT_EQ(status->code, 0);
//   EXPECT_EQ(run.screen().cell(1, 1).fg_pc(), 1);  // glyphs, colours, cursor
//   EXPECT_TRUE(e2e::same_modes(run.modes_before(), run.modes_now()));
//
// Standard input can come from a pipe (`stdin_bytes`) or a file
// (`stdin_file`), standard output can go to a file (`stdout_file`); the
// controlling terminal stays the pty either way. PtyRun(body, options) runs
// a function in the child instead of the binary, for tests of the terminal
// layer itself.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "e2e/terminal_emulator.h"

namespace vorna::e2e {

using namespace std::chrono_literals;

// Key strings as xterm sends them in keypad-transmit mode (vorna sends smkx).
namespace keys {
inline constexpr std::string_view kUp = "\x1bOA";
inline constexpr std::string_view kDown = "\x1bOB";
inline constexpr std::string_view kRight = "\x1bOC";
inline constexpr std::string_view kLeft = "\x1bOD";
inline constexpr std::string_view kHome = "\x1bOH";
inline constexpr std::string_view kEnd = "\x1bOF";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";
}  // namespace keys

struct PtyOptions {
  std::filesystem::path directory = std::filesystem::current_path();
  std::string term = "xterm-256color";  // "": TERM unset
  std::string lang = "C.UTF-8";
  int rows = 25;
  int columns = 80;
  std::optional<std::string> stdin_bytes = std::nullopt;  // through a pipe, closed after them
  std::optional<std::filesystem::path> stdin_file = std::nullopt;
  std::optional<std::filesystem::path> stdout_file = std::nullopt;  // created or truncated
  std::vector<std::string> arguments = {};                          // after the program name
  // Further NAME=value entries for the child's environment (LC_ALL, LOCPATH ...).
  std::vector<std::string> environment = {};
  // The character set the emulated terminal shows: "UTF-8", or a single-byte
  // set ("ISO-8859-1", "IBM437") whose bytes are decoded before the emulator.
  std::string shows = "UTF-8";
  // The terminal answers the program's queries (libvterm's answers, written
  // back into the pty as a terminal would); false: a terminal that never does.
  bool answers = true;
  // It answers the cursor style query too; false: only the device
  // attributes, as tmux and the Linux console do.
  bool answers_style = true;
  // Bytes the terminal is given before the program starts: the user's own
  // settings (a cursor style, say).
  std::string terminal_setup = {};
  // Keys typed before the program starts: the terminal's own line
  // discipline takes them in its cooked modes (Enter's CR becomes LF).
  std::string typed_ahead = {};
};

struct ExitStatus {
  bool exited = false;  // false: killed by `signal`
  int code = -1;
  int signal = 0;
};

class PtyRun {
 public:
  explicit PtyRun(PtyOptions options = {});
  // Runs `body` in the child (with the pty as its controlling terminal);
  // its result is the exit status. A template, so that a lone braced list of
  // options never weighs a conversion to std::function: clang fails on it.
  template <typename Body>
  requires std::is_invocable_r_v<int, Body&>
  explicit PtyRun(Body body, PtyOptions options = {})
      : PtyRun(ChildBody(std::move(body)), std::move(options)) {}
  ~PtyRun();  // kills a child that is still running
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Bytes as the terminal sends them for typed keys.
  void send(std::string_view bytes);

  // Reads the program's output until `holds` is true of the screen, or the
  // timeout passes; the result is the last value of `holds`.
  bool wait_until(const std::function<bool(const TerminalEmulator&)>& holds,
                  std::chrono::milliseconds timeout = 5s);
  // Row `row` contains `text` (UTF-8).
  bool wait_for_text(int row, std::string_view text, std::chrono::milliseconds timeout = 5s);
  // Reads until the program has written nothing for `quiet`: a frame can
  // reach the emulator in pieces, so a test that looks at the whole screen
  // after one row showed up waits for the rest here.
  void settle(std::chrono::milliseconds quiet = 100ms);

  // Waits for the child to end and reads everything it wrote; nothing when
  // it is still running after the timeout.
  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout = 5s);
  // The same for a terminal that has stopped reading: nothing the program
  // wrote is read meanwhile (wait_for_exit or settle reads it afterwards).
  std::optional<ExitStatus> wait_for_exit_unread(std::chrono::milliseconds timeout = 5s);
  // Bytes the program wrote that the terminal has not read yet.
  std::size_t bytes_unread() const;

  void signal(int signal_number);
  // To the terminal's foreground process group, as a kill from outside
  // reaches a job a shell started (the test does not know its process).
  void signal_foreground(int signal_number);
  // The terminal takes a new size (the program gets SIGWINCH).
  void resize(int rows, int columns);

  const TerminalEmulator& screen() const { return screen_; }
  // Every byte the program wrote to the terminal so far.
  std::size_t bytes_received() const { return received_.size(); }
  const std::string& output() const { return received_; }

  // What waits in the terminal's input queue, read by no program: after the
  // end, what the shell would read next. Reading takes it out.
  std::string unread_input();

  // The terminal's modes before the start, and now.
  const termios& modes_before() const { return modes_before_; }
  termios modes_now() const;
  pid_t pid() const { return pid_; }

 private:
  struct ChildBody {
    explicit ChildBody(std::function<int()> body) : run(std::move(body)) {}
    std::function<int()> run;
  };
  PtyRun(ChildBody body, PtyOptions options);
  void start(const std::function<void()>& exec_child, const PtyOptions& options);
  // Reads what the program wrote within `wait`; false when nothing came.
  bool pump(std::chrono::milliseconds wait);
  void reap(bool block);

  TerminalEmulator screen_;
  std::string shows_;
  bool answers_;
  bool answers_style_;
  int master_ = -1;
  int slave_ = -1;  // held open so the modes outlive the child
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  termios modes_before_{};
  std::string received_;
};

// The flags and control characters of two terminal modes agree.
bool same_modes(const termios& a, const termios& b);

}  // namespace vorna::e2e
