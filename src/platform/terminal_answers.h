// The terminal's answers to what the display asks at the start: the query
// bytes, the forms the answers take, the cursor style read from one, and
// whether any is still owed. Every other unit asks here; none knows an
// answer's bytes.
//
// A link may cut an answer anywhere and hold its pieces apart, and keys
// typed ahead may follow it at once; the scan says how far the bytes are
// the answer, so what follows it is typed as keys. Bytes come back in the
// order the terminal made them: its answers come before any key it sent
// after it read the queries, and the device attributes' answer, asked for
// last, comes after the cursor style's.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace vorna::platform {

// DECRQSS for DECSCUSR: the terminal's cursor style now. One that knows it
// answers ESC P 1 $ r Ps SP q ESC \; others answer ESC P 0 $ r ESC \ or
// nothing. The device attributes request after it is answered by nearly
// every terminal, and last: its answer says no other is to come.
inline constexpr std::string_view kAnswerQueries = "\033P$q q\033\\\033[c";
// How long after the queries their answers are owed at most: over a slow or
// distant link they take a while. Until then an ending waits for them, so
// that none reaches the shell; one that comes later does.
inline constexpr std::chrono::milliseconds kAnswerWait{2000};
// The longest pause inside one answer: a slow or busy link may hold its
// pieces apart for hundreds of milliseconds.
inline constexpr std::chrono::milliseconds kAnswerGap{1000};

enum class AnswerScan {
  not_an_answer,  // the bytes begin no answer: they are keys
  partial,        // an answer so far; the rest may still come
  complete,       // an answer, bytes [0, length)
  broken,         // an answer that went wrong: bytes [0, length) are dropped, the rest are keys
};

enum class AnswerKind {
  cursor_style,     // the style is known (`cursor_style`, or -1 where it is no usable number)
  no_cursor_style,  // the terminal does not know its style
  attributes,       // the device attributes: the last answer
};

struct ScannedAnswer {
  AnswerScan status = AnswerScan::not_an_answer;
  std::size_t length = 0;
  AnswerKind kind = AnswerKind::attributes;  // complete only
  int cursor_style = -1;                     // complete cursor_style: DECSCUSR's parameter
  // partial: the bytes so far (ESC, ESC [, ESC P) also begin a key.
  bool could_be_key = false;
};

// Scans `bytes`, which start with ESC. `settled`: no more bytes will join
// these, so a partial answer is broken where it stands. Allocates nothing
// and is async-signal-safe, so the crash path scans with it too.
ScannedAnswer scan_answer(std::string_view bytes, bool settled) noexcept;

// The bytes (which start with ESC) are an answer, or the start of one that
// no key shares.
bool begins_answer(std::string_view bytes) noexcept;

// Follows input read piece by piece to the device attributes' answer, for a
// reader that keeps no input (the crash path): what is not an answer is
// dropped. No allocation; async-signal-safe.
class LastAnswerWatch {
 public:
  // True once the device attributes' answer has been among the pieces.
  bool seen_in(std::string_view piece) noexcept;

 private:
  char held_[160] = {};  // an answer begun and not yet ended
  std::size_t length_ = 0;
};

// What the terminal owes and what it has told, for one run. Pure: the time
// and the input come in from the callers.
//
// Nothing is owed any more once the device attributes' answer came, or
// once a key came that the terminal sent after it had read the queries:
// its answers, had it any, came before that key. Where the terminal reads
// what is written at once (`direct`), a key counts that was not yet
// waiting when the queries went out. Behind a relay that holds bytes on
// their way (ssh), keys typed before the queries reached the terminal
// still come before its answers, so there only the last answer, or the
// time, ends the wait.
class TerminalAnswers {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TerminalAnswers(bool direct = true) : direct_(direct) {}

  // The queries went out at `now`; their answers are owed for `wait`.
  void asked(Clock::time_point now, std::chrono::milliseconds wait = kAnswerWait);
  // `bytes` bytes of input were waiting when the queries went out: typed
  // before, so they may come before the answers.
  void waiting_when_asked(std::size_t bytes) { typed_before_ = input_ + bytes; }
  // `count` more bytes came from the terminal.
  void came(std::size_t count) { input_ += count; }
  // An answer was taken out of the input.
  void took(const ScannedAnswer& answer);
  // A key was read that began at byte `offset` of the input.
  void key_at(std::size_t offset);

  // Until when answers are still owed (nothing: none is, or none was asked for).
  std::optional<Clock::time_point> due() const;
  // The cursor style the terminal told, as DECSCUSR's parameter.
  std::optional<int> cursor_style() const { return cursor_style_; }
  // True once after the style was told: the cursor's look can be set now.
  bool take_style_news() { return std::exchange(style_news_, false); }
  bool style_news() const { return style_news_; }
  // Called whenever due() or cursor_style() change.
  void on_change(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  void changed() const;

  bool direct_;
  bool asked_ = false;
  bool owed_ = false;
  bool last_came_ = false;  // the device attributes' answer
  Clock::time_point due_{};
  std::size_t input_ = 0;
  std::size_t typed_before_ = 0;
  std::optional<int> cursor_style_;
  bool style_news_ = false;
  std::function<void()> changed_;
};

// Whether the session came in over a remote login (ssh), which relays the
// terminal's bytes across a link.
bool remote_login();

}  // namespace vorna::platform
