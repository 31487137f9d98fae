// Signal events: the handlers only record, and wake the waits through a
// pipe; the waits read what they recorded. For whoever waits: the keys and
// the files. Giving the terminal back on a crash or a stop is the
// hand-back's (handback.h), which only the terminal session uses.
#pragma once

#include <chrono>
#include <functional>

namespace vorna::platform {

// What SIGINT is: the break key, for a program that reads keys, or one of
// the ending signals, for one that reads none.
enum class Interrupt { breaks, ends };

// The one set-up, for the screen program and the scripted send alike:
// records SIGINT, the ending signals (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF) and SIGWINCH, and ignores
// SIGPIPE and SIGXFSZ, so that a write past them fails and is reported.
void install_signal_handlers(Interrupt interrupt = Interrupt::breaks);

// Records SIGTSTP and SIGCONT too, for a program that has a terminal to
// give back before it stops; without it a stop from the shell acts at once.
void record_job_control_signals();

// SIGINT arrived since the last call: the break key.
bool take_break_signal();

// An ending signal arrived: the program is to end at the next wait.
bool stop_signal_received();

// For a program whose exit status tells its caller how it ended: dies of
// the ending signal that arrived, by its default action, once the program
// has ended in order. Returns only when none arrived.
void die_of_stop_signal();

// SIGWINCH arrived since the last call: what the terminal shows can no
// longer be trusted.
bool take_resize_signal();

// A stop from the shell (SIGTSTP) is waiting to be handled.
bool suspend_pending();
// SIGTSTP, or SIGCONT, arrived since the last call.
bool take_suspend_signal();
bool take_continue_signal();

// How a wait for input on one descriptor ended.
enum class InputWait { ready, timed_out, signalled };

// Waits until `fd` has input (or hangs up), a recorded signal arrives, or
// `timeout` passes; a negative timeout waits without end. A signal that
// came just before the call still ends the wait at once.
InputWait wait_for_input(int fd, std::chrono::milliseconds timeout);
// The same for room to write on `fd` (or its hang-up).
InputWait wait_for_room(int fd, std::chrono::milliseconds timeout);

// What a wait for keys hands on when a signal woke it, to the owner of the
// terminal.
struct SignalHooks {
  // A stop or a continue from the shell arrived: gives the terminal back,
  // stops, takes it again. True when either was handled: the screen is to
  // be drawn again. The waits are where the terminal is idle.
  std::function<bool()> job_control;
  // SIGWINCH arrived: what the terminal shows can no longer be trusted.
  std::function<void()> resized;
};

}  // namespace vorna::platform
