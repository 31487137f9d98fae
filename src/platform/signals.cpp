#include "platform/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace vorna::platform {
namespace {

// A signal handler can reach nothing but static storage.
volatile std::sig_atomic_t g_break = 0;
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_resize = 0;

// The emergency restore's data. Each `armed` flag is set only after its data
// is complete, so a crash in between sees either nothing or all of it.
struct CrashRestore {
  volatile std::sig_atomic_t modes_armed = 0;
  int modes_fd = -1;
  termios modes{};
  volatile std::sig_atomic_t output_armed = 0;
  int output_fd = -1;
  char output[256] = {};
  std::size_t output_length = 0;
};
CrashRestore g_crash;

extern "C" void record_signal(int signal) {
  switch (signal) {
    case SIGINT:
      g_break = 1;
      break;
    case SIGWINCH:
      g_resize = 1;
      break;
    default:
      g_stop = 1;
      break;
  }
}

// Async-signal-safe calls only: write, tcsetattr, raise.
extern "C" void restore_and_reraise(int signal) {
  int saved_errno = errno;
  if (g_crash.output_armed) {
    ssize_t ignored = write(g_crash.output_fd, g_crash.output, g_crash.output_length);
    (void)ignored;
  }
  if (g_crash.modes_armed) tcsetattr(g_crash.modes_fd, TCSANOW, &g_crash.modes);
  errno = saved_errno;
  // SA_RESETHAND put the default action back; SA_NODEFER lets it act now.
  raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) install(signal, record_signal, 0);
  // Standard output into a pipe nobody reads any more is a write that fails,
  // which is ignored like any other; it must not kill the program with the
  // terminal still in raw mode.
  install(SIGPIPE, SIG_IGN, 0);
  // Past the file size limit (ulimit -f) a write fails with EFBIG, reported
  // as a full disk, and the node file is put back; the signal would kill
  // the program with half a message in the file.
  install(SIGXFSZ, SIG_IGN, 0);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    install(signal, restore_and_reraise, SA_RESETHAND | SA_NODEFER);
}

bool take_break_signal() {
  bool seen = g_break != 0;
  g_break = 0;
  return seen;
}

bool stop_signal_received() { return g_stop != 0; }

bool take_resize_signal() {
  bool seen = g_resize != 0;
  g_resize = 0;
  return seen;
}

void arm_crash_restore_modes(int fd, const termios& modes) {
  g_crash.modes_armed = 0;
  g_crash.modes_fd = fd;
  g_crash.modes = modes;
  g_crash.modes_armed = 1;
}

void arm_crash_restore_output(int fd, std::string_view reset) {
  g_crash.output_armed = 0;
  g_crash.output_fd = fd;
  g_crash.output_length = std::min(reset.size(), sizeof g_crash.output);
  std::copy_n(reset.data(), g_crash.output_length, g_crash.output);
  g_crash.output_armed = 1;
}

void disarm_crash_restore() {
  g_crash.modes_armed = 0;
  g_crash.output_armed = 0;
}

}  // namespace vorna::platform
