// Signals: the handlers only record, and wake the waits for a key through a
// pipe; the waits read what they recorded. A crash signal restores the
// terminal and is raised again. A stop from the shell (SIGTSTP) gives the
// terminal back, stops, and takes the terminal again when continued.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace vorna::platform {

// Installs the recording handlers for SIGINT, the ending signals (SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF),
// SIGWINCH, SIGTSTP and SIGCONT, the emergency restore for the crash
// signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), and ignores SIGPIPE
// and SIGXFSZ.
void install_signal_handlers();

// SIGINT arrived since the last call: the break key.
bool take_break_signal();

// An ending signal arrived: the program is to end at the next wait.
bool stop_signal_received();

// SIGWINCH arrived, or the process was continued, since the last call: what
// the terminal shows can no longer be trusted.
bool take_resize_signal();

// How a wait for input on one descriptor ended.
enum class InputWait { ready, timed_out, signalled };

// Waits until `fd` has input (or hangs up), a recorded signal arrives, or
// `timeout` passes; a negative timeout waits without end. A signal that
// came just before the call still ends the wait at once.
InputWait wait_for_input(int fd, std::chrono::milliseconds timeout);

// Handles a stop or continue that arrived: on SIGTSTP gives the terminal
// back (the armed steps, last first), stops, and on continuing takes the
// terminal again (the steps first to last) and asks for a full redraw; after a SIGSTOP and continue
// only the taking again. True when either happened. For the waits for a key, where the terminal is
// idle.
bool handle_job_control();

// A stop from the shell (SIGTSTP) is waiting for handle_job_control.
bool suspend_pending();

// One step of giving the terminal back, as the signal handlers take it.
// A crash and a stop run the steps last first: each writes its `reset`
// bytes, then sets the `given_back` modes where it has any (a crash also
// drops the input the program left unread, so keys typed for it never run
// as shell commands). A continue runs them first to last: the `taken` modes,
// then the `resume` bytes. A crash while the terminal's answers are still
// due (`answers_due`) reads them first, up to then, so the shell never gets
// them, and where `puts_style_back` sends the cursor style they reported.
struct HandbackStep {
  int fd = -1;
  bool sets_modes = false;
  termios given_back{};
  termios taken{};
  std::string reset;
  std::string resume;
  std::optional<std::chrono::steady_clock::time_point> answers_due;
  bool puts_style_back = false;
};

// Arms the steps, first pushed first, in place of those armed before;
// nothing: a crash has nothing to restore. Copied into static storage, so
// the handlers need no allocation; at most kMaxHandbackSteps steps, and
// bytes beyond 256 per string are dropped. A crash while this runs finds
// the steps armed before or the new ones, never a mixture.
inline constexpr std::size_t kMaxHandbackSteps = 4;
void arm_handback(std::span<const HandbackStep> steps);

}  // namespace vorna::platform
