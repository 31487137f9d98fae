// What lies around the node file, tried as an attacker or a careless BBS
// would, end to end: links and hard links in the node directory, a writer
// that takes no lock, kills during a put-back, failing closes, many senders
// at once, settings files that never end, and closed standard descriptors.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/other_user.h"
#include "e2e/run_directory.h"
#include "e2e/vorna_process.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

namespace fs = std::filesystem;
using testing::node_message;

constexpr uid_t kNobody = 65534;

const std::vector<std::string> kHello{"Back soon"};

std::string keys_for_hello() { return keys_for(kHello); }

// Runs `action` as another user, in a child process.
void as_nobody(const std::function<void()>& action) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(1);
    action();
    _exit(0);
  }
  ASSERT_EQ(wait_for(pid), 0);
}

// The one line a failed send gets, with the reason in it.
std::string refusal_lines(const std::string& why) {
  return "vorna: the message was not sent: NODES/NODE1.RA: Path/File access error (" + why +
         "; vorna appends only to a plain file with one name, never through a link)\n";
}

// Root's append through a name another user could plant, and the other
// ways a name can lead past a plain file of its own.
TEST(NodeFileTrustE2e, ANodeFileNameThatIsNoPlainFileOfItsOwnIsRefused) {
  const struct {
    const char* label;
    bool needs_root;
    std::function<void(const TempDir&, const std::string& target)> plant;
    const char* why;
  } cases[] = {
      {"another user's link to a root-only file", true,
       [](const TempDir& scratch, const std::string& target) {
         ::chmod(scratch.path().c_str(), 0755);
         ::chmod((scratch.path() / "NODES").c_str(), 01777);
         const std::string link = scratch.path() / "NODES/NODE1.RA";
         as_nobody([&] { _exit(::symlink(target.c_str(), link.c_str()) == 0 ? 0 : 2); });
       },
       "a symbolic link"},
      {"a link to /dev/null", false,
       [](const TempDir& scratch, const std::string&) {
         fs::create_symlink("/dev/null", scratch.path() / "NODES/NODE1.RA");
       },
       "a symbolic link"},
      {"a second hard link", false,
       [](const TempDir& scratch, const std::string& target) {
         fs::create_hard_link(target, scratch.path() / "NODES/NODE1.RA");
       },
       "a file with 2 names (hard links)"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    if (row.needs_root && !can_become_nobody()) continue;
    TempDir scratch;
    configure(scratch);
    const std::string target = scratch.path() / "SECRET";
    scratch.write("SECRET", "root only");
    ::chmod(target.c_str(), 0600);
    row.plant(scratch, target);
    int status = wait_for(start_vorna(scratch, keys_for_hello(), ""));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(scratch.read("SECRET"), "root only");
    EXPECT_NE(scratch.read("out").find("Path/File access error"), std::string::npos)
        << scratch.read("out");
    EXPECT_EQ(scratch.read("err"), refusal_lines(row.why));
  }
}

// A program appending records without a lock, with O_APPEND, as a BBS's
// logger would.
class UnlockedWriter {
 public:
  explicit UnlockedWriter(const std::string& path)
      : thread_([this, path] {
          int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
          for (int n = 0; !stop_; ++n) {
            const std::string record = "<record " + std::to_string(n) + ">";
            if (::write(fd, record.data(), record.size()) == ssize_t(record.size()))
              records_.push_back(record);
            std::this_thread::sleep_for(500us);
          }
          ::close(fd);
        }) {}
  std::vector<std::string> stop() {
    stop_ = true;
    thread_.join();
    return records_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::string> records_;
  std::thread thread_;
};

// The node file's own writes held back, so other programs act meanwhile.
Launch with_node_writes_slowed(const std::string& delay_us) {
  return {{"strace", "-D", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-P",
           "NODES/NODE1.RA", "-e", "trace=write,pwrite64", "-e",
           "inject=write,pwrite64:delay_enter=" + delay_us},
          {}};
}

TEST(NodeFileTrustE2e, AWriterWithoutALockLosesNoByte) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  if (strace_delays_hang()) GTEST_SKIP() << "strace's delays never end under faketime";
  TempDir scratch;
  configure(scratch);
  scratch.write("NODES/NODE1.RA", "");
  UnlockedWriter writer(scratch.path() / "NODES/NODE1.RA");
  constexpr int kSends = 10;
  for (int n = 0; n < kSends; ++n)
    wait_for(start_vorna(scratch, keys_for({"send " + std::to_string(n)}), "",
                         with_node_writes_slowed("20000")));
  const auto records = writer.stop();
  const std::string file = scratch.read("NODES/NODE1.RA");
  std::size_t lost = 0;
  for (const auto& record : records) lost += count_of(file, record) == 1 ? 0 : record.size();
  EXPECT_EQ(lost, 0u) << "of " << records.size() << " records";
  for (int n = 0; n < kSends; ++n)
    EXPECT_EQ(count_of(file, node_message({"send " + std::to_string(n)})), 1u) << n;
}

TEST(NodeFileTrustE2e, AFileEmptiedDuringTheWriteGetsNoHole) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  if (strace_delays_hang()) GTEST_SKIP() << "strace's delays never end under faketime";
  TempDir scratch;
  configure(scratch);
  scratch.write("NODES/NODE1.RA", std::string(1000, 'o'));
  pid_t pid = start_vorna(scratch, keys_for_hello(), "", with_node_writes_slowed("700000"));
  std::this_thread::sleep_for(350ms);
  ::truncate((scratch.path() / "NODES/NODE1.RA").c_str(), 0);
  wait_for(pid);
  EXPECT_EQ(scratch.read("NODES/NODE1.RA"), node_message(kHello));
}

// The commit fails, so the file is put back; a kill at each step of that
// leaves the BBS the old file (it reads up to the Ctrl-Z) or the whole
// message, never a node file without its end mark.
TEST(NodeFileTrustE2e, AKillAtEachStepOfThePutBackLeavesTheOldFileForTheBbs) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  const std::string before = "old content\r\n\x1A";
  const std::string message = node_message(kHello);
  const std::string whole = before.substr(0, before.size() - 1) + message;
  const struct {
    const char* step;
    const char* kill_at;  // the call on the node file that is not made: killed there
    std::string after;
  } cases[] = {
      {"the message's write", "pwrite64:when=1", before},
      {"the old end's write-back", "pwrite64:when=2", whole},
      {"the cut to the old length", "ftruncate:when=1", before + message.substr(1)},
      {"the close, after the put-back's commit", "close:when=1", before},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.step);
    TempDir scratch;
    configure(scratch);
    scratch.write("NODES/NODE1.RA", before);
    int status = wait_for(start_vorna(
        scratch, keys_for_hello(), "",
        {{"strace", "-D", "-o", "/dev/null", "-P", "NODES/NODE1.RA", "-e",
          "trace=pwrite64,write,fsync,ftruncate,close", "-e", "inject=fsync:error=EIO:when=1", "-e",
          std::string("inject=") + row.kill_at + ":error=EIO:signal=SIGKILL"},
         {}}));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::string after = scratch.read("NODES/NODE1.RA");
    EXPECT_EQ(after, row.after);
    EXPECT_TRUE(after.starts_with(before) || after == whole);
  }
}

TEST(NodeFileTrustE2e, AFailingCloseSaysWhatHappened) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  const auto close_fails = [](const char* path) {
    return Launch{{"strace", "-D", "-o", "/dev/null", "-P", path, "-e", "trace=close", "-e",
                   "inject=close:error=EIO"},
                  {}};
  };
  {
    SCOPED_TRACE("the node file, after the commit: a send");
    TempDir scratch;
    configure(scratch);
    scratch.write("NODES/NODE1.RA", "");  // strace follows a path that exists at its start
    wait_for(start_vorna(scratch, keys_for_hello(), "", close_fails("NODES/NODE1.RA")));
    EXPECT_EQ(scratch.read("NODES/NODE1.RA"), node_message(kHello));
    EXPECT_EQ(scratch.read("out").find("error"), std::string::npos) << scratch.read("out");
    EXPECT_NE(scratch.read("err").find("vorna: NODES/NODE1.RA holds the whole message, committed "
                                       "to disk; only closing the file failed after that, so it "
                                       "was sent and must not be sent again\n"),
              std::string::npos)
        << scratch.read("err");
  }
  {
    SCOPED_TRACE("vorna.cfg: the settings error");
    TempDir scratch;
    configure(scratch);
    wait_for(start_vorna(scratch, keys_for_hello(), "", close_fails("vorna.cfg")));
    EXPECT_NE(scratch.read("out").find("INCORRECTLY CONFIGURED"), std::string::npos);
    EXPECT_FALSE(scratch.exists("NODES/NODE1.RA"));
  }
}

// Senders all waiting for the lock another holds, released at once: each
// gets its turn within the bounded wait.
TEST(NodeFileTrustE2e, TwoHundredSendersReleasedAtOnceAllGetThrough) {
  constexpr int kSenders = 200;
  TempDir scratch;
  configure(scratch);
  scratch.write("NODES/NODE1.RA", "");
  int held = ::open((scratch.path() / "NODES/NODE1.RA").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::vector<pid_t> senders;
  senders.reserve(kSenders);
  for (int n = 0; n < kSenders; ++n)
    senders.push_back(
        start_vorna(scratch, keys_for({"sender " + std::to_string(n)}), std::to_string(n)));
  std::this_thread::sleep_for(200ms);  // well inside their 3 s wait
  ::close(held);
  for (pid_t pid : senders) wait_for(pid);
  const std::string file = scratch.read("NODES/NODE1.RA");
  int got_through = 0;
  for (int n = 0; n < kSenders; ++n)
    got_through += count_of(file, node_message({"sender " + std::to_string(n)})) == 1;
  EXPECT_EQ(got_through, kSenders);
}

// An ending signal while the lock is held by another: vorna gives way
// without waiting out the lock (which would end in the report of a lock
// held), and the file is as it was.
TEST(NodeFileTrustE2e, ASigtermDuringTheLockWaitEndsTheRun) {
  TempDir scratch;
  configure(scratch);
  scratch.write("NODES/NODE1.RA", "old\r\n");
  int held = ::open((scratch.path() / "NODES/NODE1.RA").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  pid_t pid = start_vorna(scratch, keys_for_hello(), "");
  std::this_thread::sleep_for(300ms);
  kill(pid, SIGTERM);
  auto status = wait_at_most(pid, 10s);
  ::close(held);
  ASSERT_TRUE(status.has_value()) << "still waiting for the lock";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(scratch.read("NODES/NODE1.RA"), "old\r\n");
  EXPECT_EQ(scratch.read("out").find("Permission denied"), std::string::npos)
      << scratch.read("out");
  EXPECT_EQ(scratch.read("err"),
            "vorna: the message was not sent: NODES/NODE1.RA: an ending signal came while another "
            "program held its lock\n");
}

// A settings file in place of vorna.cfg, set up in a fresh run directory.
struct SettingsScene {
  explicit SettingsScene(const std::function<void(const std::string& cfg)>& make) {
    configure(scratch);
    fs::remove(scratch.path() / "vorna.cfg");
    make(scratch.path() / "vorna.cfg");
  }
  bool settings_error() const {
    return scratch.read("out").find("INCORRECTLY CONFIGURED") != std::string::npos;
  }
  TempDir scratch;
};

void make_fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

// vorna.cfg as data with no end gives the settings error once a line has
// run past its bound, without reading on; fed slowly, the read gives way
// to SIGTERM.
TEST(NodeFileTrustE2e, SettingsWithNoEndGiveTheSettingsErrorOrYieldToSigterm) {
  {
    SCOPED_TRACE("/dev/zero");
    SettingsScene s([](const std::string& cfg) { fs::create_symlink("/dev/zero", cfg); });
    auto status = wait_at_most(start_vorna(s.scratch, keys_for_hello(), ""), 10s);
    ASSERT_TRUE(status.has_value()) << "still reading /dev/zero";
    EXPECT_TRUE(s.settings_error());
  }
  {
    SCOPED_TRACE("a FIFO fed without a CR");
    SettingsScene s(make_fifo);
    pid_t pid = start_vorna(s.scratch, keys_for_hello(), "");
    int fifo = ::open((s.scratch.path() / "vorna.cfg").c_str(), O_WRONLY | O_CLOEXEC);
    const std::string block(std::size_t{64} * 1024, 'x');
    constexpr std::size_t kOffered = std::size_t{64} * 1024 * 1024;
    std::size_t taken = 0;
    // Once vorna has read its bound it closes the FIFO: the writes then fail.
    auto* was = ::signal(SIGPIPE, SIG_IGN);
    for (ssize_t n = 0; taken < kOffered && n >= 0; taken += std::size_t(std::max<ssize_t>(n, 0)))
      n = ::write(fifo, block.data(), block.size());
    ::signal(SIGPIPE, was);
    ::close(fifo);
    auto status = wait_at_most(pid, 10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(s.settings_error());
    EXPECT_LT(taken, std::size_t{4} * 1024 * 1024) << "bytes vorna took from the FIFO";
  }
  {
    SCOPED_TRACE("a FIFO fed a byte at a time, and SIGTERM");
    SettingsScene s(make_fifo);
    pid_t pid = start_vorna(s.scratch, keys_for_hello(), "");
    int fifo = ::open((s.scratch.path() / "vorna.cfg").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::write(fifo, "x", 1), 1);
    std::this_thread::sleep_for(300ms);
    kill(pid, SIGTERM);
    // The FIFO stays open and silent: only the signal can end the read.
    auto status = wait_at_most(pid, 10s);
    ::close(fifo);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the read";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_FALSE(s.settings_error());
    EXPECT_FALSE(s.scratch.exists("NODES/NODE1.RA"));
  }
}

// A FIFO nobody writes is opened, and waited for, once: the stderr hint is
// worked out from what the settings reader met.
TEST(NodeFileTrustE2e, ASettingsFifoNobodyWritesIsOpenedOnce) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  SettingsScene s(make_fifo);
  auto status =
      wait_at_most(start_vorna(s.scratch, keys_for_hello(), "",
                               {{"strace", "-D", "-o", "opens", "-e", "trace=open,openat"}, {}}),
                   20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(s.settings_error());
  EXPECT_EQ(count_of(s.scratch.read("opens"), "vorna.cfg\""), 1u) << s.scratch.read("opens");
}

// With descriptor 0 closed and no terminal, nothing else may become
// descriptor 0 and be read as keys: the keys are gone at once.
TEST(NodeFileTrustE2e, AClosedStandardInputIsNoKeysAtAll) {
  TempDir scratch;
  configure(scratch);
  Launch closed;
  closed.stdin_closed = true;
  auto status = wait_at_most(start_vorna(scratch, "", "", closed), 10s);
  ASSERT_TRUE(status.has_value()) << "still waiting for keys";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_FALSE(scratch.exists("NODES/NODE1.RA"));
}

}  // namespace
}  // namespace vorna::e2e
