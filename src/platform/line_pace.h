// How long the terminal's line is still busy with what was sent to it. On a
// serial line at 2400 baud a frame of 70 bytes takes 0.3 s to go out; keys
// that come meanwhile are better applied to the model than answered with
// frames that would queue up behind it. The kernel's output queue says what
// is still to go where it knows; a slow line's speed (below the 38400 every
// pseudo-terminal reports) gives an estimate where the queue is emptied at
// once into a slower link beyond it.
#pragma once

#include <chrono>
#include <cstddef>

namespace vorna::platform {

class LinePace {
 public:
  using Clock = std::chrono::steady_clock;

  // The line behind `fd`, at the output speed its modes give.
  explicit LinePace(int fd);

  void sent(std::size_t bytes, Clock::time_point now);
  // Until the line has carried everything sent; zero on a fast line with
  // nothing queued.
  std::chrono::milliseconds busy_for(Clock::time_point now) const;

 private:
  int fd_;
  double bytes_per_second_;  // the line's speed; 0: fast, no estimate
  Clock::time_point free_at_{};
};

}  // namespace vorna::platform
