/*
 * Opens the terminal step by step, the signal handlers before the session, and returns nothing at
 * the first step that fails.
 */
#include "e2e/child_terminal.h"

#include "platform/signals.h"

namespace vorna::e2e {

std::optional<ChildTerminal> open_child_terminal(platform::TerminalOptions options) {
  platform::install_signal_handlers();
  auto session = platform::TtySession::open();
  if (!session) return std::nullopt;
  auto terminfo = platform::Terminfo::describe(nullptr, session->fd());
  if (!terminfo) return std::nullopt;
  auto* display =
      session->adopt_display(platform::TerminalDisplay::open(session->fd(), *terminfo, options));
  if (!display) return std::nullopt;
  // Moving the pointer leaves the session where it is, so `display` stays valid.
  return ChildTerminal{std::move(session), std::move(*terminfo), display};
}

}  // namespace vorna::e2e
