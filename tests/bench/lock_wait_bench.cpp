// How senders waiting for the node file's lock are served once it is free:
// N processes queue up behind a held lock, one after another, and each holds
// it for a while when its turn comes. Served back to back the whole takes
// the sum of the holds; the figure is how much longer it takes, and how far
// the order of service strays from the order of arrival. Run by hand:
//   build/tests/vorna_lock_wait_bench [senders] [hold-ms]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_host.h"
#include "support/temp_dir.h"

namespace {

using namespace vorna;
using Clock = std::chrono::steady_clock;

// One sender: waits for the lock, holds it for `hold`, writes its number
// and how long it held the lock, lets go. Exits 0 when it got the lock.
[[noreturn]] void sender(const std::string& dir, int number, std::chrono::microseconds hold,
                         int inherited) {
  ::close(inherited);  // the starter's lock is the starter's to let go
  platform::PosixFileHost files(dir, platform::kProgramWaits);
  platform::HostHandle handle = -1;
  if (files.open_read_write("./QUEUE", platform::WriteMode::at_end, handle) !=
      platform::HostStatus::ok)
    _exit(2);
  if (files.lock(handle) != platform::HostStatus::ok) _exit(1);
  const auto taken = Clock::now();
  std::this_thread::sleep_for(hold);
  const auto held = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - taken);
  const std::string word = std::to_string(number) + " " + std::to_string(held.count()) + "\n";
  std::size_t written = 0;
  std::int64_t at = 0;
  files.append(handle, word.data(), word.size(), written, at);
  files.close(handle);
  _exit(0);
}

struct Turn {
  int number;
  long held_us;
};

std::vector<Turn> turns_of(const std::string& queue) {
  std::vector<Turn> turns;
  for (std::size_t at = 0; at < queue.size();) {
    std::size_t end = queue.find('\n', at);
    const std::string line = queue.substr(at, end - at);
    char* rest = nullptr;
    const long number = std::strtol(line.c_str(), &rest, 10);
    turns.push_back({static_cast<int>(number), std::strtol(rest, nullptr, 10)});
    at = end + 1;
  }
  return turns;
}

// How far, on average, a sender's turn lies from its place in the queue.
double mean_displacement(const std::vector<Turn>& turns) {
  double total = 0;
  for (std::size_t turn = 0; turn < turns.size(); ++turn)
    total += std::abs(turns[turn].number - static_cast<int>(turn));
  return turns.empty() ? 0 : total / static_cast<double>(turns.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int senders =
      argc > 1 ? std::max(1, static_cast<int>(std::strtol(argv[1], nullptr, 10))) : 50;
  const auto hold = std::chrono::microseconds(
      static_cast<long>(1000 * (argc > 2 ? std::strtod(argv[2], nullptr) : 1.0)));
  testing::TempDir dir;
  testing::write_file(dir / "QUEUE", "");
  platform::PosixFileHost files(dir.path(), platform::kProgramWaits);
  platform::HostHandle held = -1;
  if (files.open_read_write("./QUEUE", platform::WriteMode::at_end, held) !=
          platform::HostStatus::ok ||
      files.lock(held) != platform::HostStatus::ok) {
    std::perror("taking the lock first");
    return 1;
  }
  std::vector<pid_t> pids;
  for (int number = 0; number < senders; ++number) {
    pid_t pid = fork();
    if (pid == 0) sender(dir.path(), number, hold, held);
    pids.push_back(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // they queue in this order
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto released = Clock::now();
  files.close(held);
  int served = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    served += WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - released).count();
  const auto turns = turns_of(testing::read_file(dir / "QUEUE"));
  double one_after_another = 0;  // the lock held back to back, nothing lost between
  for (const auto& turn : turns) one_after_another += static_cast<double>(turn.held_us) / 1e6;
  std::printf("%d senders released at once, each holding the lock %.2f ms: %d served\n", senders,
              std::chrono::duration<double, std::milli>(hold).count(), served);
  std::printf("all done after %.3f s = %.2f x one after another (%.3f s of lock held)\n", seconds,
              seconds / one_after_another, one_after_another);
  std::printf("mean distance of a turn from the arrival order: %.1f places\n",
              mean_displacement(turns));
  return served == senders ? 0 : 1;
}
