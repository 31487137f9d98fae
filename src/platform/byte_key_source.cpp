#include "platform/byte_key_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vorna::platform {

void ByteKeySource::fill(std::chrono::milliseconds wait) {
  if (ended_) return;
  pollfd pfd{fd_, POLLIN, 0};
  int ready = poll(&pfd, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return;
  unsigned char buffer[512];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    ended_ = true;
    return;
  }
  waiting_.insert(waiting_.end(), buffer, buffer + n);
}

std::optional<PcKey> ByteKeySource::take_key(std::chrono::milliseconds wait) {
  if (waiting_.empty()) fill(wait);
  if (waiting_.empty()) return std::nullopt;
  PcKey key{waiting_.front(), 0};
  waiting_.pop_front();
  return key;
}

void ByteKeySource::discard_waiting() {
  // Redirected input is a stream, not a keyboard buffer: nothing is typed
  // ahead of the program, so there is nothing to drop.
}

}  // namespace vorna::platform
