// Terminal input to PC keys. A pure decoder: it is fed bytes and the time
// they came, and answers with the PC (byte, scan code) pairs a PC keyboard
// would have delivered. It does no I/O, so tests can feed it any terminal's
// bytes and cross the Esc timeout at will.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"
#include "platform/key_source.h"
#include "platform/pc_keyboard.h"
#include "platform/terminal_answers.h"

namespace vorna::platform {

// One of the terminal's own key strings (from terminfo), handed in as data.
struct TerminalKeyString {
  std::string bytes;
  KeyName name;
  unsigned modifiers = 0;
};

// The longest wait for the rest of a sequence before a lone Esc counts.
inline constexpr std::chrono::milliseconds kMaxEscTimeout{50};

// `overrun`: not a key, and too long to be one; what follows of the same
// run (parameter bytes up to a final byte) is dropped too as it comes.
// `string_overrun`: a control string too long to be anything; it is
// dropped, and what follows of it too, up to its end or a pause in the input.
// The terminal's answers to queries are no business of this function: the
// decoder takes them out first (platform/terminal_answers.h).
enum class DecodeStatus { complete, partial, not_a_key, overrun, string_overrun };

struct Decoded {
  DecodeStatus status = DecodeStatus::not_a_key;
  std::size_t length = 0;  // bytes used up (complete) or to drop (not a key)
  PcKey key{};
};

// Decodes the key at the start of `bytes` (not empty); typed text is in
// `charset`. `settled`: no more bytes will join these (the Esc timeout has
// passed), so nothing is partial.
Decoded decode_key(std::string_view bytes, const std::vector<TerminalKeyString>& terminal_keys,
                   const Charset& charset, bool settled);

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;

  // Typed text comes in `charset`.
  explicit KeyDecoder(std::vector<TerminalKeyString> terminal_keys,
                      std::chrono::milliseconds esc_timeout = kMaxEscTimeout,
                      Charset charset = Charset::utf8());

  void feed(std::string_view bytes, Clock::time_point now);
  // The next complete key; a partial sequence settles once the timeout has
  // passed since its last byte came, an answer that has begun once
  // kAnswerGap has. Unknown sequences are dropped whole.
  std::optional<PcKey> take(Clock::time_point now);
  // Decodes what has come, handing on the answers; the keys wait for take.
  void decode(Clock::time_point now) { decode_pending(now); }
  // When held bytes settle; nothing when no partial sequence is held.
  std::optional<Clock::time_point> settle_time() const;
  bool holds_bytes() const { return !pending_.empty() || !ready_.empty(); }
  // An answer has begun and its rest is still to come.
  bool holds_partial_answer() const;
  // Drops the keys that came so far. An answer that has begun is kept, so
  // the rest of it is not typed when it comes.
  void discard_keys(Clock::time_point now);
  // The terminal's answers go to `answers`, which says until when they are
  // owed, and learns where in the input each key began. Meanwhile a lone ESC, ESC [ and ESC P wait
  // up to kAnswerGap for the rest of an answer rather than the Esc timeout. Without it answers are
  // still taken out of the keys, and none is waited for.
  void take_answers_into(TerminalAnswers* answers) { answers_ = answers; }
  std::optional<Clock::time_point> answers_due() const {
    return answers_ ? answers_->due() : std::nullopt;
  }

 private:
  // Decodes what is pending into ready keys, as far as it goes at `now`.
  void decode_pending(Clock::time_point now);
  enum class AnswerStep { keys, taken, wait };
  // The answer at the start of what is pending: handed on or dropped, still
  // to come, or none (the bytes are keys).
  AnswerStep take_answer(Clock::time_point now);
  // When an answer begun in the pending bytes counts as cut off.
  Clock::time_point answer_settles(bool could_be_key) const;
  // Takes the first `count` pending bytes off, done with.
  void drop_pending(std::size_t count);
  // Drops the rest of an overlong run; true while it may still go on.
  bool drop_rest_of_run();
  // Drops the rest of an overlong control string; true while it may still go on.
  bool drop_rest_of_string();

  std::vector<TerminalKeyString> terminal_keys_;
  std::chrono::milliseconds esc_timeout_;
  Charset charset_;
  std::string pending_;
  std::size_t consumed_ = 0;  // input bytes before pending_
  std::deque<PcKey> ready_;
  Clock::time_point last_input_{};
  bool dropping_run_ = false;
  bool dropping_string_ = false;
  TerminalAnswers* answers_ = nullptr;
};

}  // namespace vorna::platform
