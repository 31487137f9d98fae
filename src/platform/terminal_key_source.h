// Keys from the controlling terminal (already in raw mode): its bytes go
// through the key decoder and come out as PC key pairs. SIGINT arrives as
// the break key; the ending signals ask the program to stop; a stop from the
// shell and the continue after it are handled at the wait.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/key_source.h"
#include "platform/signals.h"
#include "platform/terminfo.h"

namespace vorna::platform {

// The terminal's own key strings from its terminfo entry (those that start
// with ESC).
std::vector<TerminalKeyString> terminfo_key_strings(const Terminfo& terminfo);

class TerminalKeySource final : public KeySource {
 public:
  TerminalKeySource(int fd, std::vector<TerminalKeyString> terminal_keys,
                    std::chrono::milliseconds esc_timeout = kMaxEscTimeout,
                    Charset charset = Charset::utf8());

  std::optional<PcKey> take_key(std::chrono::milliseconds wait) override;
  bool ended() const override { return ended_; }
  bool stop_requested() const override;
  void discard_waiting() override;

  // The terminal's answers, taken out from among the keys, go to
  // `answers`, which says until when they are owed: bytes that may begin
  // one wait for its rest meanwhile. A style told wakes the wait for a
  // key, so that the cursor takes its look at once.
  void take_answers_into(TerminalAnswers* answers) {
    answers_ = answers;
    decoder_.take_answers_into(answers);
  }
  // At the end, while answers are owed: reads until none is or their time
  // is up, and an answer that has begun to its end; keys read meanwhile are
  // dropped.
  void await_answers();
  // Where a resize, and a stop or a continue from the shell, are handled.
  void on_signals(SignalHooks hooks) { hooks_ = std::move(hooks); }
  // The next `bytes` bytes were typed before the program took the terminal,
  // in modes that turned Enter's CR into LF: they are read with CR again.
  void typed_in_cooked_modes(std::size_t bytes) { cooked_left_ = bytes; }

 private:
  // Waits at most `timeout` (kWaitForever: without end) for bytes and feeds
  // what came; false when the wait was cut short by a signal or the
  // terminal is gone.
  bool read_some(std::chrono::milliseconds timeout);
  void mend_cooked_enters(char* bytes, std::size_t count);
  // Reads what is waiting already; false when nothing was.
  bool read_waiting();
  // Hands a resize, a stop or a continue on to the hooks; before a stop
  // gives the terminal back, reads on while answers are due, keeping the
  // keys, so the shell does not get the answers. True when a stop or a
  // continue was handled.
  bool hand_on_signals();
  // The terminal told its cursor style, and no key waits.
  bool style_told_and_idle();
  void read_due_answers();
  std::chrono::milliseconds next_timeout(std::optional<KeyDecoder::Clock::time_point> deadline,
                                         KeyDecoder::Clock::time_point now) const;

  int fd_;
  KeyDecoder decoder_;
  TerminalAnswers* answers_ = nullptr;
  bool ended_ = false;
  SignalHooks hooks_;
  std::size_t cooked_left_ = 0;  // bytes still to read that came in cooked modes
};

}  // namespace vorna::platform
