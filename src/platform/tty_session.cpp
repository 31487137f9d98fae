#include "platform/tty_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace vorna::platform {
namespace {

int open_controlling_terminal() {
  int fd;
  do fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  return fd;
}

void set_modes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) < 0 && errno == EINTR) {
  }
}

}  // namespace

termios raw_modes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::unique_ptr<TtySession> TtySession::open(TtyKeys keys) {
  int fd = open_controlling_terminal();
  if (fd < 0) return nullptr;
  termios saved{};
  if (tcgetattr(fd, &saved) < 0) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<TtySession> session(new TtySession(fd, saved));
  session->undo_steps_.push_back([fd] { ::close(fd); });
  session->undo_steps_.push_back([] { disarm_crash_restore(); });
  if (keys == TtyKeys::taken && !session->enter_raw_mode()) return nullptr;
  return session;
}

bool TtySession::enter_raw_mode() {
  termios raw = raw_modes(saved_);
  // Armed before the change, so a crash at any point finds the old modes.
  arm_terminal_modes(fd_, saved_, raw);
  if (tcsetattr(fd_, TCSANOW, &raw) < 0) return false;
  // What was typed or pasted for the program and not read by it must not
  // reach the shell as commands.
  undo_steps_.push_back([fd = fd_, saved = saved_] {
    set_modes(fd, saved);
    tcflush(fd, TCIFLUSH);
  });
  return true;
}

void TtySession::restore() noexcept {
  auto steps = std::move(undo_steps_);
  undo_steps_.clear();
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      (*step)();
    } catch (...) {
      // Teardown goes on whatever one step did.
    }
  }
}

}  // namespace vorna::platform
