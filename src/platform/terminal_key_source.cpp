#include "platform/terminal_key_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/signals.h"

namespace vorna::platform {
namespace {

using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

// The capabilities read from terminfo. The shifted forms are standard
// capabilities; the Ctrl (5) and Alt (3) forms are ncurses' extended ones,
// which the xterm, tmux and PuTTY entries carry.
struct TerminfoKey {
  const char* capability;
  KeyName name;
  unsigned modifiers;
};
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kcuu1", KeyName::up, 0},
    {"kcud1", KeyName::down, 0},
    {"kcub1", KeyName::left, 0},
    {"kcuf1", KeyName::right, 0},
    {"khome", KeyName::home, 0},
    {"kend", KeyName::end, 0},
    {"kpp", KeyName::page_up, 0},
    {"knp", KeyName::page_down, 0},
    {"kich1", KeyName::insert, 0},
    {"kdch1", KeyName::del, 0},
    {"kb2", KeyName::begin, 0},
    {"kcbt", KeyName::back_tab, 0},
    {"kf1", KeyName::f1, 0},
    {"kf2", KeyName::f2, 0},
    {"kf3", KeyName::f3, 0},
    {"kf4", KeyName::f4, 0},
    {"kf5", KeyName::f5, 0},
    {"kf6", KeyName::f6, 0},
    {"kf7", KeyName::f7, 0},
    {"kf8", KeyName::f8, 0},
    {"kf9", KeyName::f9, 0},
    {"kf10", KeyName::f10, 0},
    {"kf11", KeyName::f11, 0},
    {"kf12", KeyName::f12, 0},
    {"kri", KeyName::up, kShift},
    {"kind", KeyName::down, kShift},
    {"kLFT", KeyName::left, kShift},
    {"kRIT", KeyName::right, kShift},
    {"kHOM", KeyName::home, kShift},
    {"kEND", KeyName::end, kShift},
    {"kPRV", KeyName::page_up, kShift},
    {"kNXT", KeyName::page_down, kShift},
    {"kIC", KeyName::insert, kShift},
    {"kDC", KeyName::del, kShift},
    {"kUP5", KeyName::up, kCtrl},
    {"kDN5", KeyName::down, kCtrl},
    {"kLFT5", KeyName::left, kCtrl},
    {"kRIT5", KeyName::right, kCtrl},
    {"kHOM5", KeyName::home, kCtrl},
    {"kEND5", KeyName::end, kCtrl},
    {"kPRV5", KeyName::page_up, kCtrl},
    {"kNXT5", KeyName::page_down, kCtrl},
    {"kIC5", KeyName::insert, kCtrl},
    {"kDC5", KeyName::del, kCtrl},
    {"kUP3", KeyName::up, kAlt},
    {"kDN3", KeyName::down, kAlt},
    {"kLFT3", KeyName::left, kAlt},
    {"kRIT3", KeyName::right, kAlt},
    {"kHOM3", KeyName::home, kAlt},
    {"kEND3", KeyName::end, kAlt},
    {"kPRV3", KeyName::page_up, kAlt},
    {"kNXT3", KeyName::page_down, kAlt},
    {"kIC3", KeyName::insert, kAlt},
    {"kDC3", KeyName::del, kAlt},
};

}  // namespace

std::vector<TerminalKeyString> terminfo_key_strings(const Terminfo& terminfo) {
  std::vector<TerminalKeyString> keys;
  for (const auto& entry : kTerminfoKeys) {
    std::string value = terminfo.text(entry.capability);
    // Only escape sequences: a terminal whose Backspace or scroll-down key
    // is a control byte must not take that byte from the typed keys.
    if (value.size() < 2 || value[0] != '\033') continue;
    keys.push_back({std::move(value), entry.name, entry.modifiers});
  }
  return keys;
}

TerminalKeySource::TerminalKeySource(int fd, std::vector<TerminalKeyString> terminal_keys,
                                     milliseconds esc_timeout, Charset charset)
    : fd_(fd), decoder_(std::move(terminal_keys), esc_timeout, std::move(charset)) {}

bool TerminalKeySource::stop_requested() const { return stop_signal_received(); }

bool TerminalKeySource::read_some(milliseconds timeout) {
  if (ended_) return false;
  switch (wait_for_input(fd_, timeout)) {
    case InputWait::signalled:
      return false;  // the caller looks at what the signal recorded
    case InputWait::timed_out:
      return true;
    case InputWait::ready:
      break;
  }
  char buffer[256];
  ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    mend_cooked_enters(buffer, static_cast<std::size_t>(n));
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
    return true;
  }
  // End of file or an error: hung up or closed, no key will come.
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
  return false;
}

// How long the next look may block: until the wait's end or until a lone
// Esc settles, whichever comes first; without either, with no timer at all.
milliseconds TerminalKeySource::next_timeout(std::optional<Clock::time_point> deadline,
                                             Clock::time_point now) const {
  auto until = deadline;
  if (auto settle = decoder_.settle_time()) until = until ? std::min(*until, *settle) : *settle;
  if (!until) return kWaitForever;
  return std::max(std::chrono::ceil<milliseconds>(*until - now), milliseconds(0));
}

std::optional<PcKey> TerminalKeySource::take_key(milliseconds wait) {
  std::optional<Clock::time_point> deadline;
  if (wait >= milliseconds(0)) deadline = Clock::now() + wait;  // else kWaitForever
  bool looked = false;
  for (;;) {
    if (take_break_signal()) return kBreakKey;
    if (stop_requested()) return std::nullopt;
    if (hand_on_signals()) return std::nullopt;  // the screen is to be drawn again
    auto now = Clock::now();
    if (auto key = decoder_.take(now)) return key;
    if (looked && deadline && now >= *deadline) return std::nullopt;
    if (style_told_and_idle()) return std::nullopt;  // the cursor can take its look now
    looked = true;
    if (!read_some(next_timeout(deadline, now))) {
      if (ended_) return decoder_.take(Clock::now() + kMaxEscTimeout);
      if (take_break_signal()) return kBreakKey;
      hand_on_signals();
      return std::nullopt;  // a resize or a signal: the caller looks at it
    }
  }
}

// Keys already waiting are taken first, so that a burst still costs one frame.
bool TerminalKeySource::style_told_and_idle() {
  if (!answers_ || !answers_->style_news()) return false;
  if (wait_for_input(fd_, milliseconds(0)) == InputWait::ready) return false;
  return answers_->take_style_news();
}

bool TerminalKeySource::hand_on_signals() {
  if (take_resize_signal() && hooks_.resized) hooks_.resized();
  if (suspend_pending()) read_due_answers();
  return hooks_.job_control && hooks_.job_control();
}

void TerminalKeySource::read_due_answers() {
  for (;;) {
    decoder_.decode(Clock::now());  // hands on the answers read so far
    auto due = decoder_.answers_due();
    auto now = Clock::now();
    if (!due || now >= *due || ended_ || stop_requested()) return;
    read_some(std::chrono::ceil<milliseconds>(*due - now));
  }
}

// A PC key never sends LF by itself (the editor ignores Ctrl-J), so an LF
// among the bytes typed before the take-over is the Enter it came from.
void TerminalKeySource::mend_cooked_enters(char* bytes, std::size_t count) {
  std::size_t cooked = std::min(count, cooked_left_);
  std::replace(bytes, bytes + cooked, '\n', '\r');
  cooked_left_ -= cooked;
}

bool TerminalKeySource::read_waiting() {
  if (ended_ || wait_for_input(fd_, milliseconds(0)) != InputWait::ready) return false;
  return read_some(milliseconds(0));
}

// Read rather than flushed: an answer the terminal sent among the keys is
// kept. A bound, so a writer that never stops cannot hold the program.
void TerminalKeySource::discard_waiting() {
  constexpr int kMostReads = 256;
  for (int reads = 0; reads < kMostReads && read_waiting(); ++reads)
    decoder_.discard_keys(Clock::now());
  decoder_.discard_keys(Clock::now());
}

void TerminalKeySource::await_answers() {
  for (;;) {
    decoder_.discard_keys(Clock::now());
    bool begun = decoder_.holds_partial_answer();
    auto due = decoder_.answers_due();
    if ((!due && !begun) || ended_) return;
    // An answer that has begun is read to its end, or until it counts as cut off.
    auto limit = due.value_or(Clock::time_point{});
    if (begun) limit = std::max(limit, decoder_.settle_time().value_or(limit));
    auto now = Clock::now();
    if (now >= limit) return;
    read_some(std::chrono::ceil<milliseconds>(limit - now));
  }
}

}  // namespace vorna::platform
