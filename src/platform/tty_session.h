// The controlling terminal for the length of the run, and the one owner of
// giving it back: opened on /dev/tty (so it works with standard input and
// output redirected). When keys come from it, it is put in raw mode so every
// key arrives as its bytes; when keys come from standard input, its modes
// are left alone (Ctrl-C still breaks). The display and the keys on it
// belong to the session from then on.
//
// Every setup step pushes its undo on one stack: the descriptor, the modes,
// the display (its cursor, attributes, cursor style, keypad and Alt keys).
// The end runs the stack last first, exactly once; a crash, a stop and the
// continue after it run the same steps through the signal handlers, which
// the session alone arms, in their async-signal-safe form.
#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/handback.h"
#include "platform/signals.h"
#include "platform/terminal_display.h"
#include "platform/terminal_key_source.h"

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

  // The display on this terminal, the session's from now on: the end
  // finishes it before the modes go back, and a crash or a stop writes what
  // it would give back. Answers the display (nullptr stays nullptr).
  TerminalDisplay* adopt_display(std::unique_ptr<TerminalDisplay> display);
  // The keys from this terminal, the session's from now on: the end reads
  // among them the answers the display still awaits, so none reaches the
  // shell.
  TerminalKeySource* adopt_keys(std::unique_ptr<TerminalKeySource> keys);
  // What keys read elsewhere (standard input) hand on to this session; the
  // session's own keys have them from adopt_keys.
  SignalHooks signal_hooks();

  // Gives the terminal back: every step's undo, last first. Runs once; never
  // throws; a descriptor that died (hang-up) only makes the steps fail
  // quietly.
  void restore() noexcept;

 private:
  struct Step {
    std::function<void()> undo;  // at the end
    // What a crash or a stop does in its place; nothing for no output or modes.
    std::function<HandbackStep()> handback;
  };

  TtySession(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  bool enter_raw_mode();
  // What was typed before the take-over went through the old modes; where
  // they turned CR into LF, the keys must learn it.
  void count_typed_ahead();
  void push(Step step);
  // The one place the signal handlers learn what to give back.
  void arm() const noexcept;
  void finish_display() noexcept;
  // A stop or a continue: the terminal given back and taken again, the
  // display then drawn anew.
  bool job_control();

  int fd_;
  termios saved_;
  std::size_t typed_ahead_ = 0;  // bytes waiting at the take-over, read in the old modes
  std::vector<Step> steps_;
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<TerminalKeySource> keys_;
};

}  // namespace vorna::platform
