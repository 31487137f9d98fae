// The node file where other programs of a BBS meet it, end to end: a BBS
// that removes the file or renames a new one over it while vorna writes, a
// umask or a failing disk that leaves vorna a new file it cannot use, and
// two machines that send through one network share at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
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
// The leak checker cannot run under a tracer; the other sanitizers can.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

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
      {"removed after showing it",
       [](const TempDir& d) { fs::remove(d.path() / kNode); },
       message,
       {}},
      {"a new file renamed over it",
       [](const TempDir& d) {
         d.write("NODES/NEW", "new\r\n");
         fs::rename(d.path() / "NODES/NEW", d.path() / kNode);
       },
       "new\r\n" + message,
       {}},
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
                            send_to_node_1({"strace", "-D", "-o", "/dev/null", "-E", kNoLeakCheck,
                                            "-P", scratch / kNode, "-e", "trace=fsync", "-e",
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

// A node file vorna made and then could not use is gone again, so the
// next send is not refused because of it.
TEST(NodeFileSharingE2e, ANewFileVornaCannotUseIsNotLeftBehind) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  const auto failing = [](const std::vector<std::string>& injections) {
    std::vector<std::string> wrapper{
        "strace", "-o", "/dev/null", "-E", kNoLeakCheck, "-e", "trace=fsync,ftruncate"};
    for (const auto& injection : injections) wrapper.insert(wrapper.end(), {"-e", injection});
    return send_to_node_1(wrapper);
  };
  Launch read_only = send_to_node_1();
  read_only.umask = 0277;
  const struct {
    const char* label;
    Launch launch;
    int status;
    std::string err;
  } cases[] = {
      {"umask 277", read_only, 77,
       "vorna: NODES/NODE1.RA: Path/File access error (the umask leaves a new file without the "
       "read and write permission vorna needs to append to it; vorna removed it again); the "
       "message was not sent\n"},
      {"every commit fails", failing({"inject=fsync:error=EIO"}), 74,
       "vorna: NODES/NODE1.RA: Device I/O error; the message was not sent\n"},
      {"the commit and the cut fail",
       failing({"inject=fsync:error=EIO", "inject=ftruncate:error=EIO"}), 74,
       "vorna: NODES/NODE1.RA: Device I/O error; the message was not sent\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    TempDir scratch;
    configure(scratch);
    const int status = wait_for(start_vorna(scratch, "Back soon\n", "", row.launch));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.status) << status;
    EXPECT_EQ(scratch.read("err"), row.err);
    EXPECT_FALSE(scratch.exists(kNode));
    EXPECT_EQ(wait_for(start_vorna(scratch, "Back soon\n", "2", send_to_node_1())), 0);
    EXPECT_EQ(held(scratch, kNode), node_message({"Back soon"}));
  }
}

// One directory mounted as a second machine mounts it: sshfs speaking the
// file protocol over a pipe to a server of its own, so no network and no
// login are needed. Its locks do not reach the other mount's. Without
// direct_io the client's page cache garbles an append now and then while
// the other mount appends, whoever writes.
class ShareMount {
 public:
  ShareMount(const std::string& directory, const std::string& mount_point)
      : mount_point_(mount_point) {
    std::array<int, 2> to_server{};
    std::array<int, 2> to_client{};
    if (pipe2(to_server.data(), O_CLOEXEC) != 0 || pipe2(to_client.data(), O_CLOEXEC) != 0) return;
    server_ = start({"/usr/lib/openssh/sftp-server"}, to_server[0], to_client[1]);
    client_ = start({"sshfs", "-f", "-o", "passive,direct_io", ":" + directory, mount_point},
                    to_client[0], to_server[1]);
    for (int fd : {to_server[0], to_server[1], to_client[0], to_client[1]}) ::close(fd);
    constexpr long kFuseMagic = 0x65735546;
    for (int tries = 0; tries < 500 && !mounted_; ++tries) {
      struct statfs fs {};
      mounted_ = ::statfs(mount_point.c_str(), &fs) == 0 && fs.f_type == kFuseMagic;
      if (mounted_) break;
      int status = 0;
      if (waitpid(client_, &status, WNOHANG) == client_) {  // gave up: no FUSE for us here
        client_ = -1;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  ~ShareMount() {
    if (mounted_) std::system(("fusermount3 -u " + mount_point_ + " 2>/dev/null").c_str());
    for (pid_t pid : {client_, server_}) {
      if (pid <= 0) continue;
      if (!wait_at_most(pid, 5s)) kill(pid, SIGKILL);
    }
  }
  ShareMount(const ShareMount&) = delete;
  ShareMount& operator=(const ShareMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  static pid_t start(std::vector<std::string> words, int in, int out) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    dup2(in, 0);
    dup2(out, 1);
    exec_words(std::move(words));
  }

  std::string mount_point_;
  pid_t server_ = -1;
  pid_t client_ = -1;
  bool mounted_ = false;
};

// Why a share cannot be mounted here, or nothing when it can be tried.
std::optional<std::string> no_share_here() {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  if (std::system("command -v fusermount3 > /dev/null") != 0) return "no fusermount3";
  if (std::system("command -v sshfs > /dev/null") != 0) return "no sshfs";
  if (::access("/usr/lib/openssh/sftp-server", X_OK) != 0) return "no sftp-server";
  return std::nullopt;
}

// Two machines' senders through one share at once: each message lands
// whole, though neither machine's lock holds back the other.
TEST(NodeFileSharingE2e, SendersOnTwoMachinesOfAShareLoseNoMessage) {
  if (auto why = no_share_here()) GTEST_SKIP() << *why;
  constexpr int kSendersEach = 20;
  TempDir share;
  std::array<TempDir, 2> machine;
  std::vector<std::unique_ptr<ShareMount>> mounts;
  for (const auto& run : machine) {
    const std::string mount_point = run.path() / "NODES";
    fs::create_directory(mount_point);
    run.write("vorna.cfg", mount_point + "\r\nN\r\n");
    mounts.push_back(std::make_unique<ShareMount>(share.path(), mount_point));
    if (!mounts.back()->mounted()) GTEST_SKIP() << "sshfs could not mount a share here";
  }
  struct Sender {
    pid_t pid;
    const TempDir& run;
    std::string tag;
  };
  std::vector<Sender> senders;
  senders.reserve(machine.size() * kSendersEach);
  for (int n = 0; n < kSendersEach; ++n)
    for (std::size_t m = 0; m < machine.size(); ++m) {
      const std::string tag = std::to_string(m) + "-" + std::to_string(n);
      senders.push_back({start_vorna(machine[m], "sender " + tag + "\n", tag, send_to_node_1()),
                         machine[m], tag});
    }
  std::string failures;
  for (const auto& sender : senders) {
    const int status = wait_for(sender.pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failures +=
          sender.tag + ": " + std::to_string(status) + " " + sender.run.read("err" + sender.tag);
  }
  EXPECT_EQ(failures, "");
  const std::string file = share.read("NODE1.RA");
  std::size_t all = 0;
  for (int n = 0; n < kSendersEach; ++n)
    for (int m = 0; m < 2; ++m) {
      const std::string message =
          node_message({"sender " + std::to_string(m) + "-" + std::to_string(n)});
      const std::size_t times = count_of(file, message);
      if (times != 1) ADD_FAILURE() << "sender " << m << "-" << n << " found " << times << " times";
      all += message.size();
    }
  EXPECT_EQ(file.size(), all) << "bytes besides the messages";
}

}  // namespace
}  // namespace vorna::e2e
