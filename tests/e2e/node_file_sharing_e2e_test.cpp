// The node file where other programs of a BBS meet it, end to end: a BBS
// that removes the file or renames a new one over it while vorna writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "e2e/run_directory.h"
#include "e2e/vorna_process.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

namespace fs = std::filesystem;
using testing::node_message;

const std::string kNode = "NODES/NODE1.RA";

// vorna --send 1 with the message on standard input.
Launch send_to_node_1(std::vector<std::string> wrapper = {}) {
  Launch launch;
  launch.wrapper = std::move(wrapper);
  launch.arguments = {"--send", "1"};
  return launch;
}

// What the file at `path` holds; nothing when there is none.
std::optional<std::string> held(const TempDir& scratch, const std::string& path) {
  if (!scratch.exists(path)) return std::nullopt;
  return scratch.read(path);
}

// Waits until the file at `path` holds `bytes`; false after `limit`.
bool file_comes_to_hold(const TempDir& scratch, const std::string& path, const std::string& bytes,
                        std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (held(scratch, path).value_or("").find(bytes) != std::string::npos) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// The commit held back, so the BBS acts between vorna's write and the
// check that follows its commit.
TEST(NodeFileSharingE2e, AFileRemovedOrReplacedDuringTheSendStillGetsTheMessage) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  const std::string message = node_message({"Back soon"});
  const struct {
    const char* label;
    std::function<void(const TempDir&)> bbs;
    std::string node_after;
    std::optional<std::string> moved_after;  // NODE1.OLD
  } cases[] = {
      {"removed after showing it", [](const TempDir& d) { fs::remove(d.path() / kNode); },
       message, {}},
      {"a new file renamed over it",
       [](const TempDir& d) {
         d.write("NODES/NEW", "new\r\n");
         fs::rename(d.path() / "NODES/NEW", d.path() / kNode);
       },
       "new\r\n" + message, {}},
      {"moved aside, a new one begun",
       [](const TempDir& d) {
         fs::rename(d.path() / kNode, d.path() / "NODES/NODE1.OLD");
         d.write(kNode, "new\r\n");
       },
       "new\r\n" + message, "old\r\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    TempDir scratch;
    configure(scratch);
    scratch.write(kNode, "old\r\n");
    pid_t pid = start_vorna(scratch, "Back soon\n", "",
                            send_to_node_1({"strace", "-D", "-o", "/dev/null", "-P", scratch / kNode, "-e",
                                            "trace=fsync", "-e",
                                            "inject=fsync:delay_enter=600000"}));
    ASSERT_TRUE(file_comes_to_hold(scratch, kNode, message, 10s));
    row.bbs(scratch);
    const int status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(scratch.read("err"), "");
    EXPECT_EQ(held(scratch, kNode), row.node_after);
    EXPECT_EQ(held(scratch, "NODES/NODE1.OLD"), row.moved_after);
  }
}

}  // namespace
}  // namespace vorna::e2e
