#include "message_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorna {
namespace {

// Reads until the end or one byte past the bound; false on a read error.
bool read_bounded(int fd, MessageSource& source) {
  char buffer[4096];
  while (source.text.size() <= kMaxMessageSource) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    source.text.append(buffer, static_cast<std::size_t>(n));
  }
  source.too_long = true;
  source.text.resize(kMaxMessageSource);
  return true;
}

}  // namespace

std::optional<MessageSource> read_message_source(const std::string& file, std::string& error) {
  const bool from_stdin = file == "-";
  int fd = from_stdin ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  MessageSource source;
  bool read = read_bounded(fd, source);
  const int read_errno = errno;
  if (!from_stdin) ::close(fd);
  if (!read) {
    error = std::strerror(read_errno);
    return std::nullopt;
  }
  return source;
}

std::string source_name(const std::string& file) { return file == "-" ? "standard input" : file; }

}  // namespace vorna
