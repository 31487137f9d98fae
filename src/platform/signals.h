// Signals: the handlers only record; the waits for a key read what they
// recorded. A crash signal restores the terminal and is raised again.
#pragma once

#include <termios.h>

#include <string_view>

namespace vorna::platform {

// Installs the recording handlers for SIGINT, SIGTERM, SIGHUP and SIGWINCH,
// the emergency restore for the crash signals (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT), and ignores SIGPIPE.
void install_signal_handlers();

// SIGINT arrived since the last call: the break key.
bool take_break_signal();

// SIGTERM or SIGHUP arrived: the program is to end at the next wait.
bool stop_signal_received();

// SIGWINCH arrived since the last call: the terminal changed its size.
bool take_resize_signal();

// What a crash signal puts back before the default action runs: the
// terminal's saved modes, and the bytes that reset its display state. Both
// are copied into static storage, so the handler needs no allocation.
void arm_crash_restore_modes(int fd, const termios& modes);
// Bytes beyond the handler's buffer (256) are dropped.
void arm_crash_restore_output(int fd, std::string_view reset);
// The session and display are finished: a crash now has nothing to restore.
void disarm_crash_restore();

}  // namespace vorna::platform
