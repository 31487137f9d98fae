#include "platform/line_pace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace vorna::platform {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose line runs at `speed`, as a serial port would.
struct Line {
  explicit Line(speed_t speed) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios modes{};
    tcgetattr(slave, &modes);
    cfsetospeed(&modes, speed);
    cfsetispeed(&modes, speed);
    tcsetattr(slave, TCSANOW, &modes);
  }
  ~Line() {
    close(slave);
    close(master);
  }
  int master = -1;
  int slave = -1;
};

TEST(LinePace, ASlowLineIsBusyForWhatItStillCarries) {
  Line line(B2400);  // 240 bytes a second
  LinePace pace(line.slave);
  auto t = LinePace::Clock::now();
  EXPECT_EQ(pace.busy_for(t), 0ms);
  pace.sent(120, t);
  EXPECT_EQ(pace.busy_for(t), 500ms);
  pace.sent(120, t + 100ms);  // behind the first frame
  EXPECT_EQ(pace.busy_for(t + 400ms), 600ms);
  EXPECT_EQ(pace.busy_for(t + 1000ms), 0ms);
  pace.sent(100000, t + 1000ms);
  EXPECT_EQ(pace.busy_for(t + 1000ms), 2000ms);  // never longer than that
}

TEST(LinePace, AFastLineWithNothingQueuedIsNeverBusy) {
  Line line(B38400);  // what every pseudo-terminal reports
  LinePace pace(line.slave);
  auto t = LinePace::Clock::now();
  pace.sent(5000, t);
  EXPECT_EQ(pace.busy_for(t), 0ms);
}

}  // namespace
}  // namespace vorna::platform
