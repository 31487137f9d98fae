// Giving the terminal back where the program cannot run its own end: a
// crash signal restores the terminal and is raised again; a stop from the
// shell (SIGTSTP) gives the terminal back, stops, and takes the terminal
// again when continued. The terminal session alone arms and uses it.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace vorna::platform {

// Installs the emergency restore for the crash signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) and the recording of SIGTSTP and SIGCONT.
void install_handback();

// Handles a stop or continue that arrived: on SIGTSTP gives the terminal
// back (the armed steps, last first), stops, and on continuing takes the
// terminal again (the steps first to last); after a SIGSTOP and continue
// only the taking again. True when either happened: the whole screen is to
// be drawn again. For the waits for a key, where the terminal is idle.
bool handle_job_control();

// One step of giving the terminal back, as the signal handlers take it.
// A crash and a stop run the steps last first: each writes its `reset`
// bytes, then sets the `given_back` modes where it has any (a crash also
// drops the input the program left unread, so keys typed for it never run
// as shell commands). A continue runs them first to last: the `taken` modes,
// then the `resume` bytes. A crash while the terminal's answers are still
// owed (`answers_due`) reads them first, up to then, so the shell never gets
// them. The user's cursor style, where it is to be put back, is among the
// `reset` bytes, formatted when the step is armed.
struct HandbackStep {
  int fd = -1;
  bool sets_modes = false;
  termios given_back{};
  termios taken{};
  std::string reset;
  std::string resume;
  std::optional<std::chrono::steady_clock::time_point> answers_due;
};

// Arms the steps, first pushed first, in place of those armed before;
// nothing: a crash has nothing to restore. Copied into static storage, so
// the handlers need no allocation; at most kMaxHandbackSteps steps, and
// bytes beyond 256 per string are dropped. A crash while this runs finds
// the steps armed before or the new ones, never a mixture.
inline constexpr std::size_t kMaxHandbackSteps = 4;
void arm_handback(std::span<const HandbackStep> steps);

}  // namespace vorna::platform
