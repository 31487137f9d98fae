#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace vorna::platform {
namespace {

// A signal handler can reach nothing but static storage.
volatile std::sig_atomic_t g_break = 0;
volatile std::sig_atomic_t g_stop = 0;  // the ending signal's number
volatile std::sig_atomic_t g_interrupt_ends = 0;
volatile std::sig_atomic_t g_resize = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;

// Every recorded signal writes a byte here, so a wait that was about to
// block sees it even when the signal came just before the wait began.
int g_wake_read = -1;
int g_wake_write = -1;

// The signals that end the program in order at its next wait.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

extern "C" void record_signal(int signal) {
  int saved_errno = errno;
  switch (signal) {
    case SIGINT:
      if (g_interrupt_ends != 0)
        g_stop = signal;
      else
        g_break = 1;
      break;
    case SIGWINCH:
      g_resize = 1;
      break;
    case SIGTSTP:
      g_suspend = 1;
      break;
    case SIGCONT:
      g_continued = 1;
      break;
    default:
      g_stop = signal;
      break;
  }
  if (g_wake_write >= 0) {
    ssize_t ignored = write(g_wake_write, "", 1);  // a full pipe already wakes
    (void)ignored;
  }
  errno = saved_errno;
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void open_wake_pipe() {
  if (g_wake_read >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the waits then see signals by EINTR
  g_wake_read = fds[0];
  g_wake_write = fds[1];
}

void drain_wake_pipe() {
  char buffer[64];
  while (read(g_wake_read, buffer, sizeof buffer) > 0) {
  }
}

bool take(volatile std::sig_atomic_t& flag) {
  bool seen = flag != 0;
  flag = 0;
  return seen;
}

// Until `fd` is ready for `events`, a recorded signal wakes the wait, or
// `timeout` passes.
InputWait wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{fd, events, 0}, {g_wake_read, POLLIN, 0}};
  int ms =
      timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
  if (poll(fds, 2, ms) < 0) return InputWait::signalled;  // EINTR
  if (fds[1].revents != 0) drain_wake_pipe();
  // The descriptor first: the signal's flag stays set for the caller's next look.
  if (fds[0].revents != 0) return InputWait::ready;
  return fds[1].revents != 0 ? InputWait::signalled : InputWait::timed_out;
}

}  // namespace

void install_signal_handlers(Interrupt interrupt) {
  g_interrupt_ends = interrupt == Interrupt::ends ? 1 : 0;
  open_wake_pipe();
  for (int signal : {SIGINT, SIGWINCH}) install(signal, record_signal);
  for (int signal : kEndingSignals) install(signal, record_signal);
  // Standard output into a pipe nobody reads any more is a write that fails,
  // which is ignored like any other; it must not kill the program with the
  // terminal still in raw mode.
  install(SIGPIPE, SIG_IGN);
  // Past the file size limit (ulimit -f) a write fails with EFBIG, reported
  // as a full disk, and the node file is put back; the signal would kill
  // the program with half a message in the file.
  install(SIGXFSZ, SIG_IGN);
}

void record_job_control_signals() {
  open_wake_pipe();
  for (int signal : {SIGTSTP, SIGCONT}) install(signal, record_signal);
}

bool take_break_signal() { return take(g_break); }

bool stop_signal_received() { return g_stop != 0; }

void die_of_stop_signal() {
  const int signal = g_stop;
  if (signal == 0) return;
  std::fflush(nullptr);
  install(signal, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

bool take_resize_signal() { return take(g_resize); }

bool suspend_pending() { return g_suspend != 0; }

bool take_suspend_signal() { return take(g_suspend); }

bool take_continue_signal() { return take(g_continued); }

InputWait wait_for_input(int fd, std::chrono::milliseconds timeout) {
  return wait_for(fd, POLLIN, timeout);
}

InputWait wait_for_room(int fd, std::chrono::milliseconds timeout) {
  return wait_for(fd, POLLOUT, timeout);
}

}  // namespace vorna::platform
