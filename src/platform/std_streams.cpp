#include "platform/std_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorna::platform {
namespace {

// True when fd is a terminal and the same device as the controlling terminal.
bool is_controlling_terminal(int fd) {
  if (!isatty(fd)) return false;
  int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  struct stat a {}, b {};
  bool same = fstat(fd, &a) == 0 && fstat(tty, &b) == 0 && a.st_rdev == b.st_rdev;
  close(tty);
  return same;
}

}  // namespace

PosixStandardStreams::PosixStandardStreams()
    : stdin_console_(is_controlling_terminal(STDIN_FILENO)),
      stdout_console_(is_controlling_terminal(STDOUT_FILENO)) {}

void PosixStandardStreams::write_stdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vorna::platform
