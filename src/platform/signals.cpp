#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

namespace vorna::platform {
namespace {

// A signal handler can reach nothing but static storage.
volatile std::sig_atomic_t g_break = 0;
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_resize = 0;

extern "C" void record_signal(int signal) {
  switch (signal) {
    case SIGINT: g_break = 1; break;
    case SIGWINCH: g_resize = 1; break;
    default: g_stop = 1; break;
  }
}

void install(int signal) {
  struct sigaction action {};
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) install(signal);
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

}  // namespace vorna::platform
