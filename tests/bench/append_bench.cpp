// How much of an existing node file appending reads, and how long it takes:
// a 1 GiB sparse file with a real tail against an empty one. Run by hand:
//   build/tests/vorna_append_bench [runs]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/text_channel.h"
#include "support/fake_file_host.h"
#include "support/temp_dir.h"
#include "support/test_console.h"

namespace {

using namespace vorna;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

struct Result {
  std::size_t bytes_read;
  double median_us;
};

// Opens `name` for append, writes a 243-byte message and closes (fsync
// included), `runs` times; the file is put back to `size` bytes ending in
// `tail` between runs.
Result measure(const testing::TempDir& dir, const char* name, std::int64_t size,
               const std::string& tail, int runs) {
  platform::PosixFileHost real(dir.path(), platform::kProgramWaits);
  testing::FaultyFileHost host(real);
  testing::TestConsole t(host);
  std::vector<double> times;
  const std::string line(5, 'x');
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    console::open_append(t.console, 2, name);
    for (int n = 0; n < 4; ++n) console::write_text_line(t.console, 2, std::string(57, 'm'));
    console::write_text_line(t.console, 2, line);
    console::close_channel(t.console, 2);
    auto stop = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    int fd = ::open((dir / name).c_str(), O_RDWR);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::pwrite(fd, tail.data(), tail.size(), size - std::int64_t(tail.size())) !=
            static_cast<ssize_t>(tail.size()))
      std::perror("putting the file back");
    ::close(fd);
  }
  std::sort(times.begin(), times.end());
  return {host.bytes_read / static_cast<std::size_t>(runs), times[times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs =
      argc > 1 ? std::max(1, static_cast<int>(std::strtol(argv[1], nullptr, 10))) : 200;
  testing::TempDir dir;

  testing::write_file(dir / "EMPTY.RA", "");
  int fd = ::open((dir / "BIG.RA").c_str(), O_RDWR | O_CREAT, 0666);
  const std::string tail = std::string(200, 't') + "\x1A";
  if (fd < 0 || ::ftruncate(fd, kGiB - std::int64_t(tail.size())) != 0 ||
      ::pwrite(fd, tail.data(), tail.size(), kGiB - std::int64_t(tail.size())) !=
          static_cast<ssize_t>(tail.size())) {
    std::perror("making the sparse file");
    return 1;
  }
  ::close(fd);

  Result empty = measure(dir, "EMPTY.RA", 0, "", runs);
  Result big = measure(dir, "BIG.RA", kGiB, tail, runs);
  std::printf("runs per file: %d (open, 243-byte message, close with fsync)\n", runs);
  std::printf("empty file: %zu bytes read, median %.1f us\n", empty.bytes_read, empty.median_us);
  std::printf("1 GiB file: %zu bytes read, median %.1f us\n", big.bytes_read, big.median_us);
  return 0;
}
