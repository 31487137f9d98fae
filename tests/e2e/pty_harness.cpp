/*
 * Runs a child on a pseudo-terminal of its own and plays the terminal at the master end, for tests
 * that check what the child shows and what it leaves behind. Both constructors prepare the child's
 * side and hand it to start(), which opens the pty, queues early input and forks. No thread reads
 * in the background: output moves only when pump() is called, which records the raw bytes, feeds
 * the emulator and sends back its answers. wait_until(), settle() and wait_for_exit() pump while
 * they wait; wait_for_exit_unread() leaves the output in the pty for bytes_unread(). Once reap()
 * has set status_, the pid is no longer signalled.
 */
#include "e2e/pty_harness.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace vorna::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The quiet spell after the child's end that shows its last bytes are in.
constexpr auto kDrainQuiet = 100ms;

// A remote login's variables too: whether the terminal sits behind an ssh
// link is each test's own setting, not the shell's that runs the tests.
bool replaced_variable(std::string_view entry) {
  // Names ending in "=" match one variable, so TERMINFO= stays; "LC_" and "SSH_" match whole
  // families. An inherited LC_ALL would override the LANG set for the child.
  for (std::string_view name : {"TERM=", "LANG=", "LC_", "LINES=", "COLUMNS=", "SSH_"})
    if (entry.starts_with(name)) return true;
  return false;
}

std::vector<std::string> child_environment(const PtyOptions& options) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!replaced_variable(*entry)) env.emplace_back(*entry);
  // An empty term adds no TERM at all, so a test can run the child without one.
  if (!options.term.empty()) env.push_back("TERM=" + options.term);
  env.push_back("LANG=" + options.lang);
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  return env;
}

// What a terminal showing the single-byte set `charset` makes of the bytes
// 0x80 to 0xFF, as UTF-8 for the emulator; iconv's tables, not vorna's.
const std::array<std::string, 128>& upper_half_as_utf8(const std::string& charset) {
  // Each table is built once per charset. Map entries do not move when others are added, so the
  // returned reference stays valid.
  static std::map<std::string, std::array<std::string, 128>> tables;
  auto [entry, added] = tables.try_emplace(charset);
  if (!added) return entry->second;
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure sentinel, never a pointer
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no iconv for " + charset);
  // Each byte is converted alone. For CP437, 0x80 becomes the two bytes C3 87: out_left falls from
  // 8 to 6, and the string takes 8 - 6 = 2 bytes. A byte iconv does not consume shows as "?".
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in_byte = static_cast<char>(byte);
    char* in = &in_byte;
    std::size_t in_left = 1;
    char out_bytes[8];
    char* out = out_bytes;
    std::size_t out_left = sizeof out_bytes;
    iconv(cd, &in, &in_left, &out, &out_left);
    entry->second[static_cast<std::size_t>(byte - 0x80)] =
        in_left == 0 ? std::string(out_bytes, sizeof out_bytes - out_left) : "?";
  }
  iconv_close(cd);
  return entry->second;
}

std::string as_utf8(std::string_view bytes, const std::string& charset) {
  // UTF-8 passes unchanged, so a character split between two reads reaches the emulator in its two
  // parts. In the other sets one byte is one character, and escape sequences lie below 0x80 and
  // pass as they are.
  if (charset == "UTF-8") return std::string(bytes);
  const auto& upper = upper_half_as_utf8(charset);
  std::string out;
  for (char ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
    out += byte < 0x80 ? std::string(1, ch) : upper[byte - 0x80];
  }
  return out;
}

void set_cloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// In the child: standard streams as the options ask. Only calls that are
// safe after fork.
void redirect_streams(int stdin_pipe, const PtyOptions& options) {
  // dup2's copy does not inherit close-on-exec, so it outlives the exec while the pipe's own
  // descriptors do not. A stdin_file is applied afterwards and wins over the pipe. Relative paths
  // are opened before exec_child changes the directory.
  if (stdin_pipe >= 0) dup2(stdin_pipe, STDIN_FILENO);
  if (options.stdin_file) {
    int fd = open(options.stdin_file->c_str(), O_RDONLY);
    if (fd < 0) _exit(126);
    dup2(fd, STDIN_FILENO);
  }
  if (options.stdout_file) {
    int fd = open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
  }
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative, since poll takes a negative timeout as a wait without end.
  return std::max(left, 0ms);
}

// What a terminal that answers no control string query (DECRQSS) sends of
// libvterm's answers.
std::string without_control_strings(std::string answers) {
  for (auto at = answers.find("\x1bP"); at != std::string::npos; at = answers.find("\x1bP", at)) {
    auto end = answers.find("\x1b\\", at + 2);
    answers.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
  }
  return answers;
}

}  // namespace

PtyRun::PtyRun(PtyOptions options)
    : screen_(options.rows, options.columns),
      shows_(options.shows),
      answers_(options.answers),
      answers_style_(options.answers_style) {
  // The environment and arguments are built before the fork, so the child has only chdir and
  // execve left to do. envp and argv point into these strings, which must not change or move from
  // here on.
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = VORNA_BINARY;
  std::vector<char*> argv{binary.data()};
  for (auto& argument : options.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  start(
      [&] {
        if (chdir(options.directory.c_str()) != 0) _exit(126);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
      },
      options);
}

PtyRun::PtyRun(ChildBody body, PtyOptions options)
    : screen_(options.rows, options.columns),
      shows_(options.shows),
      answers_(options.answers),
      answers_style_(options.answers_style) {
  start(
      [&] {
        if (options.term.empty())
          unsetenv("TERM");
        else
          setenv("TERM", options.term.c_str(), 1);
        setenv("LANG", options.lang.c_str(), 1);
        // putenv keeps the pointer instead of copying, so the strings must live as long as the
        // child; `options` does, because the body ends in _exit and this frame is never left.
        for (auto& entry : options.environment) putenv(entry.data());
        if (chdir(options.directory.c_str()) != 0) _exit(126);
        _exit(body.run());
      },
      options);
}

void PtyRun::start(const std::function<void()>& exec_child, const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  // The parent keeps slave_ open for the whole run: modes and unread input can still be looked at
  // after the child's end, and the master does not report a hangup when the child closes its side.
  set_cloexec(master_);
  set_cloexec(slave_);
  tcgetattr(slave_, &modes_before_);
  // Setup goes to the emulator alone. Its answers are dropped, or the child would receive replies
  // to queries it never sent.
  screen_.feed(options.terminal_setup);
  screen_.take_answers();
  // Written before the fork, so the input is already waiting when the child starts.
  send(options.typed_ahead);

  int pipe_fds[2] = {-1, -1};
  if (options.stdin_bytes && pipe2(pipe_fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A signal mask survives both fork and exec; a signal blocked in the test process would stay
    // blocked in the child.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // login_tty: a new session with the pty as controlling terminal and
    // as standard input, output and error.
    int slave = dup(slave_);
    if (login_tty(slave) != 0) _exit(125);
    // Must follow login_tty, which puts the pty on descriptors 0 to 2 and would undo the
    // redirections.
    redirect_streams(pipe_fds[0], options);
    exec_child();
    _exit(127);
  }
  if (pipe_fds[0] >= 0) {
    close(pipe_fds[0]);
    std::string_view bytes = *options.stdin_bytes;
    // Bytes beyond the pipe's capacity go in only as fast as the child reads them, and no output
    // is pumped meanwhile. A failed write ends the feeding without an error.
    while (!bytes.empty()) {
      ssize_t n = write(pipe_fds[1], bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    close(pipe_fds[1]);
  }
}

PtyRun::~PtyRun() {
  // A child already reaped is left alone, as its pid may belong to another process by now.
  // Otherwise the blocking reap after SIGKILL leaves no zombie.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyRun::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("writing to the pty failed");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Does at most one read; false means that nothing came within `wait` or that the read failed.
bool PtyRun::pump(std::chrono::milliseconds wait) {
  pollfd pfd{master_, POLLIN, 0};
  int ready = poll(&pfd, 1, static_cast<int>(wait.count()));
  if (ready <= 0 || (pfd.revents & POLLIN) == 0) return false;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  std::string_view chunk(buffer, static_cast<std::size_t>(n));
  received_.append(chunk);
  screen_.feed(as_utf8(chunk, shows_));
  // Taken even when answers_ is off, so that unsent answers do not pile up in the emulator.
  std::string answers = screen_.take_answers();
  if (!answers_style_) answers = without_control_strings(answers);
  if (answers_) send(answers);
  return true;
}

bool PtyRun::wait_until(const std::function<bool(const TerminalEmulator&)>& holds,
                        std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  // The condition is tested before the clock, so a screen that already fits succeeds even with a
  // zero timeout, and the last pump's output still counts.
  while (!holds(screen_)) {
    auto left = left_until(deadline);
    if (left == 0ms) return false;
    pump(std::min(left, 50ms));
  }
  return true;
}

bool PtyRun::wait_for_text(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until(
      [&](const TerminalEmulator& s) { return s.row_text(row).find(text) != std::string::npos; },
      timeout);
}

void PtyRun::settle(std::chrono::milliseconds quiet) {
  // The quiet time starts anew with each chunk, and there is no overall limit: a child that keeps
  // writing keeps this waiting.
  while (pump(quiet)) {
  }
}

void PtyRun::reap(bool block) {
  int raw = 0;
  pid_t done;
  do done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
  while (done < 0 && errno == EINTR);
  // With WNOHANG a child still running gives 0, and status_ stays unset.
  if (done != pid_) return;
  ExitStatus status;
  status.exited = WIFEXITED(raw);
  status.code = status.exited ? WEXITSTATUS(raw) : -1;
  status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  status_ = status;
}

std::optional<ExitStatus> PtyRun::wait_for_exit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!status_) {
    // Reading while waiting is needed: a child blocked on a full pty would never get to its exit.
    pump(std::min(left_until(deadline), 20ms));
    reap(false);
    if (!status_ && left_until(deadline) == 0ms) return std::nullopt;
  }
  // The child's last bytes may still be in the pty after it is reaped, and with slave_ open no
  // hangup marks their end; silence has to.
  while (pump(kDrainQuiet)) {
  }
  return status_;
}

std::optional<ExitStatus> PtyRun::wait_for_exit_unread(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  // Does not pump, so a child that writes more than the pty holds blocks and runs into the
  // timeout.
  for (reap(false); !status_ && left_until(deadline) > 0ms; reap(false))
    std::this_thread::sleep_for(10ms);
  return status_;
}

std::size_t PtyRun::bytes_unread() const {
  int waiting = 0;
  if (ioctl(master_, FIONREAD, &waiting) != 0) return 0;
  return static_cast<std::size_t>(waiting);
}

void PtyRun::signal(int signal_number) {
  if (pid_ > 0 && !status_) kill(pid_, signal_number);
}

void PtyRun::signal_foreground(int signal_number) {
  pid_t group = tcgetpgrp(master_);
  // A negative pid addresses the whole group, as Ctrl-C at a terminal does. The check matters:
  // kill with 0 would signal the test's own group.
  if (group > 0) kill(-group, signal_number);
}

void PtyRun::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the foreground group when the size changes. The emulator follows,
  // so both sides agree on the size.
  ioctl(master_, TIOCSWINSZ, &size);
  screen_.resize(rows, columns);
}

std::string PtyRun::unread_input() {
  // In canonical mode a line without its end is not readable: look raw.
  termios modes = modes_now();
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0 a read returns at once, and 0 bytes end the loop. The input is consumed, so a
  // second call does not find it again.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps the waiting input; TCSAFLUSH would discard the very bytes to be read.
  tcsetattr(slave_, TCSANOW, &raw);
  std::string unread;
  char buffer[256];
  for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;)
    unread.append(buffer, static_cast<std::size_t>(n));
  tcsetattr(slave_, TCSANOW, &modes);
  return unread;
}

termios PtyRun::modes_now() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}

bool same_modes(const termios& a, const termios& b) {
  // Compares the four flag words and the control characters; line discipline and speeds are left
  // out.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace vorna::e2e
