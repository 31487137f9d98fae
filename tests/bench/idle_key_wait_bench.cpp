// The processor time and wake-ups an idle wait for a key costs: the light
// bar's busy loop over poll_key, and the line editor's wait, each on a raw
// pseudo-terminal nobody types on until the time is up. Run by hand:
//   build/tests/vorna_idle_key_wait_bench [seconds]
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/key_reader.h"
#include "console/text_screen.h"
#include "platform/memory_display.h"
#include "platform/signals.h"
#include "platform/terminal_key_source.h"
#include "support/test_console.h"

namespace {

using namespace vorna;
using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A pty whose slave is in raw mode, as the program's terminal is.
struct RawPty {
  RawPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::exit(1);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  int master = -1;
  int slave = -1;
};

void report(const char* what, double wall, double cpu, long calls) {
  std::printf("%-28s %6.2f s wall  %7.4f s CPU  %6.3f %%  (%ld calls)\n", what, wall, cpu,
              100.0 * cpu / wall, calls);
}

// A key typed on the pty from another thread once `seconds` have passed.
std::thread type_after(int master, int seconds) {
  return std::thread([master, seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (write(master, "x", 1) != 1) std::exit(1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 10;
  platform::install_signal_handlers();
  RawPty pty;
  platform::MemoryDisplay display({1, 1, true});
  platform::TerminalKeySource keys(pty.slave, {});
  testing::CapturedStreams streams;
  platform::PosixFileHost files(platform::kProgramWaits);
  console::Console console({display, keys, files, streams});
  console::start_text_screen(console);

  // The light bar's loop: each call that comes back without a key is a wake-up.
  auto typist = type_after(pty.master, seconds);
  auto start = Clock::now();
  double cpu = cpu_seconds();
  long calls = 0;
  std::string key;
  while (key.empty()) {
    key = console::poll_key(console);
    ++calls;
  }
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  report("poll_key busy loop", wall, cpu_seconds() - cpu, calls);
  typist.join();

  typist = type_after(pty.master, seconds);
  start = Clock::now();
  cpu = cpu_seconds();
  auto typed = console::wait_for_key(console);
  wall = std::chrono::duration<double>(Clock::now() - start).count();
  report("wait_for_key (line editor)", wall, cpu_seconds() - cpu, 1);
  typist.join();
  return key == "x" && typed && typed->code == 'x' ? 0 : 1;
}
