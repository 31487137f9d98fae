#include "platform/byte_key_source.h"

#include <unistd.h>

#include <cerrno>

#include "platform/pc_keyboard.h"
#include "platform/signals.h"

namespace vorna::platform {

void ByteKeySource::fill(std::chrono::milliseconds wait) {
  if (ended_) return;
  if (wait_for_input(fd_, wait) != InputWait::ready) return;
  unsigned char buffer[512];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    ended_ = true;
    return;
  }
  waiting_.insert(waiting_.end(), buffer, buffer + n);
}

bool ByteKeySource::hand_on_signals() const {
  if (take_resize_signal() && hooks_.resized) hooks_.resized();
  return hooks_.job_control && hooks_.job_control();
}

bool ByteKeySource::stop_requested() const { return stop_signal_received(); }

std::optional<PcKey> ByteKeySource::take_key(std::chrono::milliseconds wait) {
  // A stop and continue: the display is set up and drawn again first.
  if (hand_on_signals()) return std::nullopt;
  if (take_break_signal()) return kBreakKey;
  if (waiting_.empty()) fill(wait);
  if (take_break_signal()) return kBreakKey;
  if (hand_on_signals()) return std::nullopt;
  if (waiting_.empty()) return std::nullopt;
  std::uint8_t byte = waiting_.front();
  waiting_.pop_front();
  // A NUL in the data is what Ctrl-2 types, never the break key.
  if (byte == 0) return PcKey{0, 0x03};
  return ordinary_pc_key(byte);
}

void ByteKeySource::discard_waiting() {
  // Redirected input is a stream, not a keyboard buffer: nothing is typed
  // ahead of the program, so there is nothing to drop.
}

}  // namespace vorna::platform
