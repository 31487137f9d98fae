// The terminal a child on the pty opens as the program does: the signal
// handlers that put it back, the session on the controlling terminal, its
// description loaded once, and the display on it.
#pragma once

#include <memory>
#include <optional>

#include "platform/terminal_display.h"
#include "platform/terminfo.h"
#include "platform/tty_session.h"

namespace vorna::e2e {

struct ChildTerminal {
  std::unique_ptr<platform::TtySession> session;
  platform::Terminfo terminfo;
  platform::TerminalDisplay* display;  // the session's
};

// Nothing without a controlling terminal or a description that can place
// the cursor.
std::optional<ChildTerminal> open_child_terminal(platform::TerminalOptions options = {});

}  // namespace vorna::e2e
