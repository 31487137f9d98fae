// How vorna --send ends when the host stops it: a file size limit, a
// standard error nobody reads, an ending signal while it waits. Each time
// the node file stays as it was (or is not left behind), the status says
// what happened, and stderr says which node lost the message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/vorna_process.h"

namespace vorna::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kOldNodeFile = "An older message\r\n\x1a";

struct SendRun {
  std::vector<std::string> arguments = {};
  std::optional<rlim_t> file_size_limit = {};
  bool stderr_closed = false;  // a pipe whose reader has gone
};

// A --send running in `directory`: standard input a pipe the test holds
// open (so the program may wait on it), stderr a pipe the test reads, or
// one already closed at its far end.
class SendProcess {
 public:
  SendProcess(const TempDir& directory, const SendRun& run) {
    int in[2];
    int err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    if (run.stderr_closed) close(err[0]);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(in[0], 0);
      dup2(err[1], 2);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      if (chdir(directory.path().c_str()) != 0) _exit(126);
      if (run.file_size_limit) {
        rlimit limit{*run.file_size_limit, *run.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::vector<std::string> words{VORNA_BINARY};
      words.insert(words.end(), run.arguments.begin(), run.arguments.end());
      exec_words(std::move(words));
    }
    close(in[0]);
    close(err[1]);
    stdin_ = in[1];
    if (!run.stderr_closed) err_ = err[0];
  }
  ~SendProcess() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {stdin_, err_})
      if (fd >= 0) close(fd);
  }
  SendProcess(const SendProcess&) = delete;
  SendProcess& operator=(const SendProcess&) = delete;

  void type(std::string_view bytes) const {
    EXPECT_EQ(write(stdin_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end_input() {
    close(stdin_);
    stdin_ = -1;
  }
  void signal(int number) const { kill(pid_, number); }

  // The wait status once it ended (within 10 s, else nothing); stderr read
  // meanwhile.
  std::optional<int> wait() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!status_ && std::chrono::steady_clock::now() < end) {
      read_err(20);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    read_err(0);
    return status_;
  }
  const std::string& err() const { return err_text_; }

 private:
  void read_err(int timeout_ms) {
    if (err_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
      return;
    }
    pollfd ready{err_, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return;
    char buffer[512];
    ssize_t n = read(err_, buffer, sizeof buffer);
    if (n > 0) err_text_.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int err_ = -1;
  std::string err_text_;
  std::optional<int> status_;
};

std::string long_message() { return std::string(200, 'x') + "\n"; }

// Past the file size limit a write fails: a full disk, the node file put
// back as it was or, made by this send, removed again; never killed with a
// part of the message in the file.
TEST(SendEndingsE2e, AFileSizeLimitIsADiskFullWithTheFileAsItWas) {
  struct Case {
    const char* name;
    bool existing;
    rlim_t limit;
  };
  const Case cases[] = {
      {"new file, no byte allowed", false, 0},
      {"new file, a part of the message allowed", false, 60},
      {"existing file, a part of the message allowed", true, kOldNodeFile.size() + 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    configure(dir);
    if (c.existing) dir.write("NODES/NODE1.RA", kOldNodeFile);
    SendProcess send(dir, {.arguments = {"--send", "1"}, .file_size_limit = c.limit});
    send.type(long_message());
    send.end_input();
    auto status = send.wait();
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "killed by " << strsignal(WTERMSIG(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 74);
    EXPECT_EQ(send.err(), "vorna: NODES/NODE1.RA: Disk full; the message was not sent\n");
    if (c.existing)
      EXPECT_EQ(dir.read("NODES/NODE1.RA"), kOldNodeFile);
    else
      EXPECT_FALSE(dir.exists("NODES/NODE1.RA"));
  }
}

// A failure reported to a standard error nobody reads any more keeps its
// own status.
TEST(SendEndingsE2e, AClosedStandardErrorNeverChangesTheStatus) {
  struct Case {
    const char* name;
    bool configured;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {"no vorna.cfg", false, "Hello\n", 78},
      {"a message refused", true, std::string(300, 'x') + "\n", 65},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.configured) configure(dir);
    SendProcess send(dir, {.arguments = {"--send", "1"}, .stderr_closed = true});
    send.type(c.message);
    send.end_input();
    auto status = send.wait();
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "killed by " << strsignal(WTERMSIG(*status));
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
  }
}

// An ending signal while the send waits for its message or for a lock: the
// waits give way at once (the lock's 3 s would say Permission denied), no node file is touched (nor
// made for a later node), each node not sent is named, and the program dies of the signal, as its
// caller expects of one it stopped.
TEST(SendEndingsE2e, AnEndingSignalAtAWaitSendsNothingAndEndsByIt) {
  struct Case {
    const char* name;
    int signal;
    bool message_given;  // else standard input never ends
    std::string err;
  };
  const Case cases[] = {
      {"SIGTERM waiting for the message", SIGTERM, false,
       "vorna: standard input: ended by a signal; nothing was sent\n"},
      {"SIGINT waiting for the message", SIGINT, false,
       "vorna: standard input: ended by a signal; nothing was sent\n"},
      {"SIGHUP waiting for the lock", SIGHUP, true,
       "vorna: NODES/NODE1.RA: ended by a signal; the message was not sent\n"
       "vorna: NODES/NODE2.RA: ended by a signal; the message was not sent\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    configure(dir);
    dir.write("NODES/NODE1.RA", kOldNodeFile);
    int held = open((dir / "NODES/NODE1.RA").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    SendProcess send(dir, {.arguments = {"--send", "1,2"}});
    if (c.message_given) {
      send.type("Hello\n");
      send.end_input();
    }
    std::this_thread::sleep_for(400ms);  // well inside the 3 s lock wait
    send.signal(c.signal);
    auto status = send.wait();
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), c.signal);
    EXPECT_EQ(send.err(), c.err);
    EXPECT_EQ(dir.read("NODES/NODE1.RA"), kOldNodeFile);
    EXPECT_FALSE(dir.exists("NODES/NODE2.RA"));
    close(held);
  }
}

}  // namespace
}  // namespace vorna::e2e
