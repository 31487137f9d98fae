// How senders waiting for the node file's lock are served once it is free:
// N processes queue up behind a held lock, one after another, and each holds
// it for a while when its turn comes. Served one after another the whole
// takes N holds; the figure is how much longer it takes, and how far the
// order of service strays from the order of arrival. Run by hand:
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

// One sender: waits for the lock, writes its number, holds the lock for
// `hold`, lets go. Exits 0 when it got the lock.
[[noreturn]] void sender(const std::string& dir, int number, std::chrono::microseconds hold,
                         int inherited) {
  ::close(inherited);  // the starter's lock is the starter's to let go
  platform::PosixFileHost files(dir);
  platform::HostHandle handle = -1;
  if (files.open_read_write("./QUEUE", handle) != platform::HostStatus::ok) _exit(2);
  if (files.lock(handle) != platform::HostStatus::ok) _exit(1);
  const std::string word = std::to_string(number) + "\n";
  std::int64_t size = 0;
  std::size_t written = 0;
  files.size(handle, size);
  files.write_at(handle, size, word.data(), word.size(), written);
  std::this_thread::sleep_for(hold);
  files.close(handle);
  _exit(0);
}

// How far, on average, a sender's turn lies from its place in the queue.
double mean_displacement(const std::string& order) {
  std::vector<int> served;
  for (std::size_t at = 0; at < order.size();) {
    std::size_t end = order.find('\n', at);
    served.push_back(std::atoi(order.substr(at, end - at).c_str()));
    at = end + 1;
  }
  double total = 0;
  for (std::size_t turn = 0; turn < served.size(); ++turn)
    total += std::abs(served[turn] - static_cast<int>(turn));
  return served.empty() ? 0 : total / static_cast<double>(served.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int senders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const auto hold = std::chrono::microseconds(
      static_cast<long>(1000 * (argc > 2 ? std::atof(argv[2]) : 1.0)));
  testing::TempDir dir;
  testing::write_file(dir / "QUEUE", "");
  platform::PosixFileHost files(dir.path());
  platform::HostHandle held = -1;
  if (files.open_read_write("./QUEUE", held) != platform::HostStatus::ok ||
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
  const double one_after_another = senders * std::chrono::duration<double>(hold).count();
  std::printf("%d senders released at once, each holding the lock %.1f ms: %d served\n", senders,
              std::chrono::duration<double, std::milli>(hold).count(), served);
  std::printf("all done after %.3f s = %.2f x one after another (%.3f s)\n", seconds,
              seconds / one_after_another, one_after_another);
  std::printf("mean distance of a turn from the arrival order: %.1f places\n",
              mean_displacement(testing::read_file(dir / "QUEUE")));
  return served == senders ? 0 : 1;
}
