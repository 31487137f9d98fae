// The node file against real faults, end to end: several senders at once,
// persistent write errors, a kill in the middle of a slowed append and the
// file size limit. Keys come on standard input, without a terminal, as a
// BBS's script would run the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/vorna_process.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

using namespace std::chrono_literals;
using testing::node_message;

// The leak checker cannot run under a tracer; the other sanitizers can.
const std::vector<std::string> kStrace{"strace", "-D",
                                       "-o",     "/dev/null",
                                       "-E",     "ASAN_OPTIONS=detect_leaks=0",
                                       "-e",     "trace=pwrite64,write,fsync"};

Launch under_strace(std::initializer_list<std::string> injections) {
  Launch launch{kStrace, {}};
  for (const auto& injection : injections)
    launch.wrapper.insert(launch.wrapper.end(), {"-e", injection});
  return launch;
}

// Each write is held back a little, so that the senders' appends overlap
// on any machine.
TEST(NodeFileE2e, SendersAtOnceLoseNoMessage) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  if (strace_delays_hang()) GTEST_SKIP() << "strace's delays never end under faketime";
  constexpr int kSenders = 8;
  constexpr int kMessagesEach = 25;
  TempDir scratch;
  configure(scratch);
  std::vector<std::thread> senders;
  senders.reserve(kSenders);
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&, s] {
      for (int m = 0; m < kMessagesEach; ++m) {
        const std::string tag = std::to_string(s);
        const auto lines = full_message("sender " + tag + " message " + std::to_string(m));
        wait_for(start_vorna(scratch, keys_for(lines), tag,
                             under_strace({"inject=pwrite64,write:delay_enter=3000"})));
      }
    });
  for (auto& sender : senders) sender.join();

  const std::string file = scratch.read("NODES/NODE1.RA");
  std::size_t total = 0;
  for (int s = 0; s < kSenders; ++s)
    for (int m = 0; m < kMessagesEach; ++m) {
      const std::string message = node_message(
          full_message("sender " + std::to_string(s) + " message " + std::to_string(m)));
      EXPECT_EQ(count_of(file, message), 1u) << s << "/" << m;
      total += message.size();
    }
  EXPECT_EQ(file.size(), total);
}

TEST(NodeFileE2e, PersistentWriteErrorsLeaveTheFileAsItWasOrSaySo) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  const std::string before = std::string(300, 'p') +
                             "\x1A"
                             "zz";
  const struct {
    const char* label;
    const char* inject;
    const char* report;
    const char* note;  // what stderr says before the line on the unsent message
  } cases[] = {
      {"every write fails", "inject=pwrite64:error=EIO", "Device I/O error", ""},
      {"the file's commit never works", "inject=fsync:error=EIO", "Device I/O error",
       "vorna: NODES/NODE1.RA was put back after the failure but could not be committed to disk: "
       "a system crash may still leave 247 bytes of the unsent message in it from byte 300\n"},
      {"the disk is full", "inject=pwrite64:error=ENOSPC", "Disk full", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    TempDir scratch;
    configure(scratch);
    scratch.write("NODES/NODE1.RA", before);
    int status =
        wait_for(start_vorna(scratch, keys_for({"Back soon"}), "", under_strace({row.inject})));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(scratch.read("out").find(row.report), std::string::npos) << scratch.read("out");
    EXPECT_EQ(scratch.read("NODES/NODE1.RA"), before);
    EXPECT_EQ(scratch.read("err"),
              std::string(row.note) +
                  "vorna: the message was not sent: NODES/NODE1.RA: " + row.report + "\n");
  }
}

// Killed at any moment of a slowed append, the file is old or whole.
TEST(NodeFileE2e, AKillLeavesTheOldFileOrTheWholeMessage) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  if (strace_delays_hang()) GTEST_SKIP() << "strace's delays never end under faketime";
  const std::string before = "earlier message\r\n";
  const auto lines = full_message("killed?");
  const std::string message = node_message(lines);
  int whole = 0;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    TempDir scratch;
    configure(scratch);
    scratch.write("NODES/NODE1.RA", before);
    pid_t pid = start_vorna(scratch, keys_for(lines), "",
                            {{"strace", "-D", "-o", "/dev/null", "-e", "trace=pwrite64,write,fsync",
                              "-e", "inject=pwrite64,write:delay_enter=200000:delay_exit=200000",
                              "-e", "inject=fsync:delay_enter=200000"},
                             {}});
    std::this_thread::sleep_for(100ms + run * 80ms);
    kill(pid, SIGKILL);
    wait_for(pid);
    const std::string after = scratch.read("NODES/NODE1.RA");
    EXPECT_TRUE(after == before || after == before + message) << after.size();
    whole += after == before + message;
  }
  RecordProperty("whole_messages", whole);
}

TEST(NodeFileE2e, TheFileSizeLimitIsADiskFullAndTheFileIsPutBack) {
  TempDir scratch;
  configure(scratch);
  const std::string before(900, 'o');
  scratch.write("NODES/NODE1.RA", before);
  int status = wait_for(start_vorna(scratch, keys_for({"Back soon"}), "", {{}, 1024}));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(scratch.read("out").find("Disk full"), std::string::npos);
  EXPECT_EQ(scratch.read("NODES/NODE1.RA"), before);
}

// A FIFO that nobody writes is a device that never gets ready: the settings
// error screen for vorna.cfg, Device timeout for VORNA.DAT, after a bounded
// wait and never for ever.
TEST(NodeFileE2e, AFifoInPlaceOfAFileIsADeviceThatTimesOut) {
  for (const char* fifo : {"vorna.cfg", "VORNA.DAT"}) {
    SCOPED_TRACE(fifo);
    TempDir scratch;
    configure(scratch, "Y");
    std::filesystem::remove(scratch.path() / fifo);
    ASSERT_EQ(mkfifo((scratch.path() / fifo).c_str(), 0644), 0);
    auto status = wait_at_most(start_vorna(scratch, keys_for({"Back soon"}), ""), 20s);
    ASSERT_TRUE(status.has_value()) << "still waiting on the FIFO";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    const std::string expected =
        std::string(fifo) == "vorna.cfg" ? "NOT FOUND OR INCORRECTLY CONFIGURED" : "Device timeout";
    EXPECT_NE(scratch.read("out").find(expected), std::string::npos) << scratch.read("out");
    EXPECT_FALSE(scratch.exists("NODES/NODE1.RA"));
  }
}

}  // namespace
}  // namespace vorna::e2e
