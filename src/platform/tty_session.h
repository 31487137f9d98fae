// The controlling terminal for the length of the run: opened on /dev/tty (so
// it works with standard input and output redirected). When keys come from
// it, it is put in raw mode so every key arrives as its bytes, and put back
// exactly once at the end, dropping what the program left unread; when keys
// come from standard input, its modes are left alone (Ctrl-C still breaks).
#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <vector>

namespace vorna::platform {

// Whether the keys come from the terminal, so that it has to be raw.
enum class TtyKeys { taken, left_alone };

class TtySession {
 public:
  // nullptr when the process has no controlling terminal.
  static std::unique_ptr<TtySession> open(TtyKeys keys = TtyKeys::taken);

  ~TtySession() { restore(); }
  TtySession(const TtySession&) = delete;
  TtySession& operator=(const TtySession&) = delete;

  int fd() const { return fd_; }

  // Undoes every setup step, last first. Runs once; never throws; a
  // descriptor that died (hang-up) only makes the steps fail quietly.
  void restore() noexcept;

 private:
  TtySession(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  bool enter_raw_mode();

  int fd_;
  termios saved_;
  std::vector<std::function<void()>> undo_steps_;
};

// The raw mode the session sets: keys as bytes (no line editing, echo or
// signal keys, no flow control, CR kept as CR), reads of at least one byte.
termios raw_modes(const termios& saved);

}  // namespace vorna::platform
