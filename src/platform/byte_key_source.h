// Keys from redirected standard input: every byte is the key that types
// that byte. SIGINT arrives as the break key, as on the terminal (whose
// modes are left alone, so Ctrl-C typed there is SIGINT); a stop from the
// shell and the continue after it are handled at the wait.
#pragma once

#include <deque>
#include <utility>

#include "platform/key_source.h"
#include "platform/signals.h"

namespace vorna::platform {

class ByteKeySource final : public KeySource {
 public:
  explicit ByteKeySource(int fd) : fd_(fd) {}

  std::optional<PcKey> take_key(std::chrono::milliseconds wait) override;
  bool ended() const override { return ended_ && waiting_.empty(); }
  bool stop_requested() const override;
  void discard_waiting() override;

  // Where a resize, and a stop or a continue from the shell, are handled.
  void on_signals(SignalHooks hooks) { hooks_ = std::move(hooks); }

 private:
  // Reads what the descriptor has within `wait`; notes its end.
  void fill(std::chrono::milliseconds wait);
  // Hands a resize, a stop or a continue on to the hooks; true when a stop
  // or a continue was handled.
  bool hand_on_signals() const;

  int fd_;
  SignalHooks hooks_;
  bool ended_ = false;
  std::deque<unsigned char> waiting_;
};

}  // namespace vorna::platform
