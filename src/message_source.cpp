#include "message_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flow/exit_status.h"
#include "platform/signals.h"

namespace vorna {
namespace {

// Reads until the end or past the bound; false on a read error.
bool read_bounded(int fd, std::string& text) {
  char buffer[4096];
  while (text.size() <= kMaxMessageSource) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Only an ending signal stops the read (errno stays EINTR).
    if (n < 0 && errno == EINTR && !platform::stop_signal_received()) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

int cannot_read(const std::string& file, int error) {
  if (error == EINTR) {
    std::fprintf(stderr, "vorna: %s: ended by a signal; nothing was sent\n",
                 source_name(file).c_str());
    return flow::kExitTempFail;
  }
  std::fprintf(stderr, "vorna: %s: %s\n", source_name(file).c_str(), std::strerror(error));
  return flow::kExitNoInput;
}

}  // namespace

int read_message_source(const std::string& file, std::string& text) {
  const bool from_stdin = file == "-";
  int fd = STDIN_FILENO;
  if (!from_stdin) {
    // A FIFO's open waits for a writer; only an ending signal cuts it short.
    do fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR && !platform::stop_signal_received());
  }
  if (fd < 0) return cannot_read(file, errno);
  text.clear();
  const bool read = read_bounded(fd, text);
  const int read_error = errno;
  if (!from_stdin) ::close(fd);
  if (!read) return cannot_read(file, read_error);
  if (text.size() <= kMaxMessageSource) return flow::kExitOk;
  std::fprintf(stderr, "vorna: %s: longer than %zu bytes, which no message is; nothing was sent\n",
               source_name(file).c_str(), kMaxMessageSource);
  return flow::kExitDataError;
}

std::string source_name(const std::string& file) { return file == "-" ? "standard input" : file; }

}  // namespace vorna
