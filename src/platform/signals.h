// Signals: the handlers only record; the waits for a key read what they
// recorded. A crash signal restores the terminal and is raised again.
#pragma once

namespace vorna::platform {

// Installs the recording handlers for SIGINT, SIGTERM, SIGHUP and SIGWINCH.
void install_signal_handlers();

// SIGINT arrived since the last call: the break key.
bool take_break_signal();

// SIGTERM or SIGHUP arrived: the program is to end at the next wait.
bool stop_signal_received();

// SIGWINCH arrived since the last call: the terminal changed its size.
bool take_resize_signal();

}  // namespace vorna::platform
