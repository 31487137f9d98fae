#include "platform/std_streams.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace vorna::platform {
namespace {

// True when fd is the controlling terminal itself. Comparing device numbers
// with an fd opened on /dev/tty does not work: that fd reports /dev/tty's
// own number. The terminal's session does: only the controlling terminal
// belongs to this process's session.
bool is_controlling_terminal(int fd) {
  if (!isatty(fd)) return false;
  pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

}  // namespace

PosixStandardStreams::PosixStandardStreams()
    : stdin_console_(is_controlling_terminal(STDIN_FILENO)),
      stdout_console_(is_controlling_terminal(STDOUT_FILENO)) {}

void PosixStandardStreams::write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    // An ending signal is not kept waiting by a reader that stopped: the
    // rest is dropped.
    if (n < 0 && errno == EINTR && !stop_signal_received()) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vorna::platform
