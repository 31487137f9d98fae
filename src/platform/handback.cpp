#include "platform/handback.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/signals.h"
#include "platform/terminal_answers.h"
#include "platform/terminal_modes.h"

namespace vorna::platform {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the terminal is given back on a crash or a stop, and taken back with
// after a continue: two copies of the armed steps, and which one holds. A
// new arming fills the other copy and only then makes it the one that
// holds, so a crash in between sees the old steps or the new, whole.
struct Output {
  char bytes[256] = {};
  std::size_t length = 0;
};
struct ArmedStep {
  int fd = -1;
  bool sets_modes = false;
  termios given_back{};
  termios taken{};
  Output reset;
  Output resume;
  long long answers_due_ns = 0;  // on the steady clock; 0: none due
};
struct ArmedSteps {
  ArmedStep steps[kMaxHandbackSteps];
  std::size_t count = 0;
};
ArmedSteps g_armed[2];
// The release that makes a filled copy the one that holds orders its
// filling before it for the handler's acquire; a lock-free atomic is one a
// signal handler may read.
std::atomic<int> g_holding{0};
static_assert(std::atomic<int>::is_always_lock_free);

const ArmedSteps& armed() { return g_armed[g_holding.load(std::memory_order_acquire)]; }

// A terminal that takes nothing for this long is given nothing more.
constexpr int kRoomWaitMs = 1000;

// Async-signal-safe: write and poll only. The display's descriptor does not
// block, so a full terminal is waited for here, within a bound.
void write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd room{fd, POLLOUT, 0};
      if (poll(&room, 1, kRoomWaitMs) > 0) continue;
      return;
    }
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void send(int fd, const Output& output) { write_all(fd, output.bytes, output.length); }

long long steady_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // the steady clock's own
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Async-signal-safe: poll, read, clock_gettime. Reads the answers still
// owed until the last has come or `until_ns` passes; keys read with them
// are dropped, as a crash drops all typed input.
void read_answers_due(int fd, long long until_ns) {
  LastAnswerWatch watch;
  for (;;) {
    long long left = until_ns - steady_now_ns();
    if (left <= 0) return;
    pollfd ready{fd, POLLIN, 0};
    int ready_count = poll(&ready, 1, static_cast<int>((left + 999999) / 1000000));
    if (ready_count < 0 && errno == EINTR) continue;
    if (ready_count <= 0) return;
    char buffer[64];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0 || watch.seen_in({buffer, static_cast<std::size_t>(n)})) return;
  }
}

// Async-signal-safe calls only: write, read, poll, clock_gettime, tcflush,
// tcsetattr, raise.
extern "C" void restore_and_reraise(int signal) {
  int saved_errno = errno;
  const ArmedSteps& steps = armed();
  for (std::size_t i = steps.count; i-- > 0;) {
    const ArmedStep& step = steps.steps[i];
    send(step.fd, step.reset);
    if (step.answers_due_ns > 0) read_answers_due(step.fd, step.answers_due_ns);
    if (!step.sets_modes) continue;
    // Keys typed or pasted for the program must not run as shell commands.
    tcflush(step.fd, TCIFLUSH);
    tcsetattr(step.fd, TCSANOW, &step.given_back);
  }
  errno = saved_errno;
  // SA_RESETHAND put the default action back; SA_NODEFER lets it act now.
  raise(signal);
}

void set_output(Output& output, std::string_view bytes) {
  output.length = std::min(bytes.size(), sizeof output.bytes);
  std::copy_n(bytes.data(), output.length, output.bytes);
}

void give_back_terminal() {
  const ArmedSteps& steps = armed();
  for (std::size_t i = steps.count; i-- > 0;) {
    const ArmedStep& step = steps.steps[i];
    send(step.fd, step.reset);
    if (step.sets_modes) set_modes(step.fd, step.given_back);
  }
}

// Back in the foreground the shell may have set its own modes; in the
// background the first tcsetattr stops the process again until `fg`.
void take_back_terminal() {
  const ArmedSteps& steps = armed();
  for (std::size_t i = 0; i < steps.count; ++i) {
    const ArmedStep& step = steps.steps[i];
    if (step.sets_modes) set_modes(step.fd, step.taken);
    send(step.fd, step.resume);
  }
}

// The stop the shell asked for, with the default action for the moment of
// the raise and the recording put back after it. In an orphaned process
// group the kernel does not stop the process (nobody could continue it),
// and it goes on.
void stop_process() {
  struct sigaction stop {};
  struct sigaction recording {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &recording);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &recording, nullptr);
}

}  // namespace

void install_handback() {
  record_job_control_signals();
  for (int signal : kCrashSignals) {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

bool handle_job_control() {
  if (take_suspend_signal()) {
    give_back_terminal();
    stop_process();
    take_continue_signal();  // this very continue is handled here
    take_back_terminal();
    return true;
  }
  if (take_continue_signal()) {
    take_back_terminal();
    return true;
  }
  return false;
}

void arm_handback(std::span<const HandbackStep> steps) {
  const int holding = g_holding.load(std::memory_order_relaxed);
  ArmedSteps& next = g_armed[1 - holding];
  next.count = std::min(steps.size(), kMaxHandbackSteps);
  for (std::size_t i = 0; i < next.count; ++i) {
    const HandbackStep& from = steps[i];
    ArmedStep& to = next.steps[i];
    to.fd = from.fd;
    to.sets_modes = from.sets_modes;
    to.given_back = from.given_back;
    to.taken = from.taken;
    set_output(to.reset, from.reset);
    set_output(to.resume, from.resume);
    to.answers_due_ns = from.answers_due ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               from.answers_due->time_since_epoch())
                                               .count()
                                         : 0;
  }
  g_holding.store(1 - holding, std::memory_order_release);
}

}  // namespace vorna::platform
