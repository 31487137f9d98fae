#include "platform/tty_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/terminal_modes.h"

namespace vorna::platform {
namespace {

int open_controlling_terminal() {
  int fd;
  do fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::unique_ptr<TtySession> TtySession::open(TtyKeys keys) {
  install_handback();
  int fd = open_controlling_terminal();
  if (fd < 0) return nullptr;
  termios saved{};
  if (tcgetattr(fd, &saved) < 0) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<TtySession> session(new TtySession(fd, saved));
  session->push({.undo = [fd] { ::close(fd); }, .handback = {}});
  if (keys == TtyKeys::taken && !session->enter_raw_mode()) return nullptr;
  return session;
}

bool TtySession::enter_raw_mode() {
  termios raw = raw_modes(saved_);
  // Armed before the change, so a crash at any point finds the old modes.
  // What was typed or pasted for the program and not read by it must not
  // reach the shell as commands.
  push({.undo =
            [fd = fd_, saved = saved_] {
              set_modes(fd, saved);
              tcflush(fd, TCIFLUSH);
            },
        .handback =
            [fd = fd_, saved = saved_, raw] {
              HandbackStep step;
              step.fd = fd;
              step.sets_modes = true;
              step.given_back = saved;
              step.taken = raw;
              return step;
            }});
  if (tcsetattr(fd_, TCSANOW, &raw) == 0) {
    count_typed_ahead();
    return true;
  }
  steps_.pop_back();  // nothing changed, so nothing is to be put back
  arm();
  return false;
}

TerminalDisplay* TtySession::adopt_display(std::unique_ptr<TerminalDisplay> display) {
  if (!display) return nullptr;
  display_ = std::move(display);
  display_->on_handback_change([this] { arm(); });
  // A frame that does not fit waits for room in poll, where an ending
  // signal wakes it, never in a write that only the terminal can end. The
  // descriptor is the session's own opening, so no other program sees it.
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  display_->give_way_when(stop_signal_received);
  push({.undo = [this] { finish_display(); },
        .handback =
            [this] {
              HandbackStep step;
              step.fd = fd_;
              step.reset = display_->handback_bytes();
              step.resume = display_->resume_bytes();
              step.answers_due = display_->answers().due();
              return step;
            }});
  return display_.get();
}

void TtySession::count_typed_ahead() {
  int waiting = 0;
  bool cr_to_lf = (saved_.c_iflag & ICRNL) != 0 && (saved_.c_iflag & IGNCR) == 0;
  if (cr_to_lf && ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0)
    typed_ahead_ = static_cast<std::size_t>(waiting);
}

TerminalKeySource* TtySession::adopt_keys(std::unique_ptr<TerminalKeySource> keys) {
  keys_ = std::move(keys);
  if (keys_) {
    keys_->typed_in_cooked_modes(typed_ahead_);
    keys_->on_signals(signal_hooks());
  }
  return keys_.get();
}

SignalHooks TtySession::signal_hooks() {
  return {.job_control = [this] { return job_control(); },
          .resized =
              [this] {
                if (display_) display_->resized();
              }};
}

bool TtySession::job_control() {
  if (!handle_job_control()) return false;
  // The shell had the terminal meanwhile: nothing it shows can be trusted.
  if (display_) display_->resized();
  return true;
}

// An answer still due when the program ends is read first, before the
// terminal, given back, echoes it to the shell.
void TtySession::finish_display() noexcept {
  if (keys_ && display_->answers().due()) {
    try {
      keys_->await_answers();
    } catch (...) {
      // The display is finished whatever the wait did.
    }
  }
  display_->finish();
}

void TtySession::push(Step step) {
  steps_.push_back(std::move(step));
  arm();
}

void TtySession::arm() const noexcept {
  try {
    std::vector<HandbackStep> armed;
    for (const auto& step : steps_)
      if (step.handback) armed.push_back(step.handback());
    arm_handback(armed);
  } catch (...) {
    // Out of memory: the steps armed before stay armed, which gives back
    // at least as much as is still set up.
  }
}

void TtySession::restore() noexcept {
  while (!steps_.empty()) {
    try {
      steps_.back().undo();
    } catch (...) {
      // Teardown goes on whatever one step did.
    }
    steps_.pop_back();
    arm();
  }
}

}  // namespace vorna::platform
