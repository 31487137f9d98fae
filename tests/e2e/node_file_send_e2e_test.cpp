// vorna --send fed as a script's pipeline feeds it, end to end: a standard
// input that another program of the pipeline made non-blocking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "e2e/run_directory.h"
#include "e2e/vorna_process.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

using testing::node_message;

// The pipe's read end is shared with vorna, non-blocking as a whole: the
// message comes a while after the start, in two writes.
TEST(NodeFileSendE2e, ANonBlockingStandardInputIsWaitedFor) {
  TempDir scratch;
  configure(scratch);
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(::pipe(pipe_ends.data()), 0);
  ASSERT_EQ(::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(scratch.path().c_str()) != 0) _exit(126);
    dup2(pipe_ends[0], 0);
    dup2(open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::close(pipe_ends[1]);
    execl(VORNA_BINARY, VORNA_BINARY, "--send", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(pipe_ends[0]);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::write(pipe_ends[1], "Down at 3\n", 10), 10);
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(::write(pipe_ends[1], "Back at 4\n", 10), 10);
  ::close(pipe_ends[1]);
  const auto status = wait_at_most(pid, 10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(scratch.read("err"), "");
  EXPECT_EQ(scratch.read("NODES/NODE1.RA"), node_message({"Down at 3", "Back at 4"}));
}

}  // namespace
}  // namespace vorna::e2e
