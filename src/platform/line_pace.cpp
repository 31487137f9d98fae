#include "platform/line_pace.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <array>

namespace vorna::platform {
namespace {

// The speeds of serial lines slow enough for frames to queue up; 38400 and
// above (every pseudo-terminal's default) count as fast.
struct Speed {
  speed_t code;
  int baud;
};
constexpr std::array<Speed, 12> kSlowSpeeds{{{B110, 110},
                                             {B150, 150},
                                             {B300, 300},
                                             {B600, 600},
                                             {B1200, 1200},
                                             {B1800, 1800},
                                             {B2400, 2400},
                                             {B4800, 4800},
                                             {B9600, 9600},
                                             {B19200, 19200},
                                             {B50, 50},
                                             {B75, 75}}};
// The rate the queued bytes are reckoned at where the line's own is not known.
constexpr double kFastBytesPerSecond = 3840;
// A frame waits no longer than this for the line, whatever it reports.
constexpr std::chrono::milliseconds kLongestWait{2000};

// A start bit, eight data bits and a stop bit: a byte is ten bits on the line.
double line_bytes_per_second(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return 0;
  speed_t speed = cfgetospeed(&modes);
  for (const auto& slow : kSlowSpeeds)
    if (slow.code == speed) return slow.baud / 10.0;
  return 0;
}

std::chrono::milliseconds duration_of(double seconds) {
  return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

LinePace::LinePace(int fd) : fd_(fd), bytes_per_second_(line_bytes_per_second(fd)) {}

void LinePace::sent(std::size_t bytes, Clock::time_point now) {
  if (bytes_per_second_ <= 0) return;
  auto carrying = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / bytes_per_second_));
  free_at_ = std::max(free_at_, now) + carrying;
}

std::chrono::milliseconds LinePace::busy_for(Clock::time_point now) const {
  int queued = 0;
  std::chrono::milliseconds busy{0};
  if (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0)
    busy = duration_of(queued / (bytes_per_second_ > 0 ? bytes_per_second_ : kFastBytesPerSecond));
  if (free_at_ > now)
    busy = std::max(busy, std::chrono::ceil<std::chrono::milliseconds>(free_at_ - now));
  return std::min(busy, kLongestWait);
}

}  // namespace vorna::platform
