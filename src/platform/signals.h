// Signals: the handlers only record, and wake the waits for a key through a
// pipe; the waits read what they recorded. A crash signal restores the
// terminal and is raised again. A stop from the shell (SIGTSTP) gives the
// terminal back, stops, and takes the terminal again when continued.
#pragma once

#include <termios.h>

#include <chrono>
#include <string_view>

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
// back (the armed output, the saved modes), stops, and on continuing takes
// the terminal again (the taken modes, the resume output) and asks for a
// full redraw; after a SIGSTOP and continue only the taking again. True when
// either happened. For the waits for a key, where the terminal is idle.
bool handle_job_control();

// The terminal's modes: `given_back` is what a crash or a stop puts back,
// `taken` what a continue sets again. Keys come from this terminal, so a
// crash also drops the input the program left unread. Copied into static
// storage, so the handler needs no allocation.
void arm_terminal_modes(int fd, const termios& given_back, const termios& taken);
// The bytes that reset the display state, written on a crash or a stop.
// Bytes beyond the handler's buffer (256) are dropped.
void arm_crash_restore_output(int fd, std::string_view reset);
// The bytes that set the display state up again after a stop.
void arm_resume_output(int fd, std::string_view setup);
// The session and display are finished: a crash now has nothing to restore.
void disarm_crash_restore();

}  // namespace vorna::platform
