// The answers are matched against their exact forms, not against the
// general shape of a control string: a key typed behind an answer that was
// cut off breaks the form at once, and is given back as a key. The scan
// works in fixed storage, since the crash handler runs it too.
#include "platform/terminal_answers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

namespace vorna::platform {
namespace {

constexpr char kEsc = '\033';
// The answers asked for are a few dozen bytes at most; longer is garbage.
constexpr std::size_t kMaxAnswer = 128;
// ESC, ESC [ and ESC P also begin keys (Esc, Alt-[, Alt-P); from the third
// byte on the bytes can be nothing but an answer.
constexpr std::size_t kSharedWithKeys = 2;

// One element of an answer's form: one byte of `set`, or any number of them.
struct Element {
  std::string_view set;
  bool many = false;
};

constexpr std::string_view kDigit = "0123456789";

// DECRQSS for the cursor style: ESC P 1 $ r Ps SP q ESC \ where the
// terminal knows it, ESC P 0 $ r ESC \ where it does not (the flag digit
// is taken as it comes: older terminals swapped 0 and 1).
constexpr std::array<Element, 10> kCursorStyle{
    {{"\033"}, {"P"}, {kDigit}, {"$"}, {"r"}, {kDigit, true}, {" "}, {"q"}, {"\033"}, {"\\"}}};
constexpr std::array<Element, 7> kNoCursorStyle{
    {{"\033"}, {"P"}, {kDigit}, {"$"}, {"r"}, {"\033"}, {"\\"}}};
// DA1: ESC [ ? Ps ; ... c.
constexpr std::array<Element, 5> kAttributes{
    {{"\033"}, {"["}, {"?"}, {"0123456789;", true}, {"c"}}};

struct Form {
  std::span<const Element> elements;
  AnswerKind kind;
};
constexpr std::array<Form, 3> kForms{{{kCursorStyle, AnswerKind::cursor_style},
                                      {kNoCursorStyle, AnswerKind::no_cursor_style},
                                      {kAttributes, AnswerKind::attributes}}};

// How far `text` follows `form`: the bytes that fit, and whether the form
// ended there.
struct Followed {
  std::size_t fitting = 0;
  bool whole = false;
};
Followed follow(std::span<const Element> form, std::string_view text) noexcept {
  std::size_t i = 0;
  for (std::size_t e = 0; e < form.size();) {
    if (i == text.size()) return {i, false};
    bool fits = form[e].set.find(text[i]) != std::string_view::npos;
    if (form[e].many) {
      if (fits)
        ++i;
      else
        ++e;
      continue;
    }
    if (!fits) return {i, false};
    ++i;
    ++e;
  }
  return {i, true};
}

// A control byte the link may put into an answer; ESC is no stray: it
// ends the answer or begins the next key.
bool stray_control(char ch) noexcept {
  auto byte = static_cast<unsigned char>(ch);
  return (byte < 0x20 && byte != 0x1B) || byte == 0x7F;
}

// The answer's own bytes, without strays, and where each stands in the input.
struct Text {
  std::array<char, kMaxAnswer + 1> bytes{};
  std::array<std::size_t, kMaxAnswer + 1> at{};
  std::size_t size = 0;
  std::string_view view() const noexcept { return {bytes.data(), size}; }
};
Text answer_text(std::string_view input) noexcept {
  Text text;
  for (std::size_t i = 0; i < input.size() && text.size < text.bytes.size(); ++i) {
    // Strays are left out once the bytes can only be an answer; before
    // that, a control byte after ESC is a key of its own.
    if (stray_control(input[i]) && text.size > kSharedWithKeys) continue;
    text.bytes[text.size] = input[i];
    text.at[text.size] = i;
    ++text.size;
  }
  return text;
}

// The style number in a whole cursor style answer (ESC P 1 $ r Ps SP q ESC
// \); -1 where the flag says the style is not known or Ps is no number
// DECSCUSR takes.
int style_number(std::string_view answer) noexcept {
  constexpr std::size_t kLead = 5;  // ESC P 1 $ r
  constexpr std::size_t kTail = 4;  // SP q ESC backslash
  if (answer[2] != '1') return -1;
  std::string_view digits = answer.substr(kLead, answer.size() - kLead - kTail);
  if (digits.empty() || digits.size() > 2) return -1;
  int number = 0;
  for (char digit : digits) number = number * 10 + (digit - '0');
  return number;
}

ScannedAnswer whole(const Text& text, const Form& form, std::size_t fitting) noexcept {
  ScannedAnswer answer{AnswerScan::complete, text.at[fitting - 1] + 1, form.kind, -1, false};
  if (form.kind == AnswerKind::cursor_style)
    answer.cursor_style = style_number(text.view().substr(0, fitting));
  return answer;
}

}  // namespace

ScannedAnswer scan_answer(std::string_view bytes, bool settled) noexcept {
  Text text = answer_text(bytes);
  std::string_view seen = text.view();
  std::size_t best = 0;
  bool growing = false;
  for (const Form& form : kForms) {
    Followed followed = follow(form.elements, seen);
    if (followed.whole) return whole(text, form, followed.fitting);
    growing |= followed.fitting == seen.size();
    best = std::max(best, followed.fitting);
  }
  bool could_be_key = best <= kSharedWithKeys;
  if (growing && !settled && seen.size() <= kMaxAnswer)
    return {AnswerScan::partial, 0, AnswerKind::attributes, -1, could_be_key};
  if (could_be_key) return {};
  // An ESC where the answer's end should be, with a byte after it that
  // does not end the answer, begins the next key. One that stays last is
  // taken for the answer's: an Esc typed there would erase the line.
  if (best < seen.size() && seen[best - 1] == kEsc) --best;
  // The answer's first `best` bytes are dropped; strays after them go back
  // to the keys with what follows.
  return {AnswerScan::broken, text.at[best - 1] + 1, AnswerKind::attributes, -1, false};
}

bool begins_answer(std::string_view bytes) noexcept {
  ScannedAnswer scanned = scan_answer(bytes, false);
  if (scanned.status == AnswerScan::partial) return !scanned.could_be_key;
  return scanned.status != AnswerScan::not_an_answer;
}

bool LastAnswerWatch::seen_in(std::string_view piece) noexcept {
  for (char byte : piece) {
    // Outside an answer only an ESC can begin one; the rest were keys.
    if (length_ == 0 && byte != kEsc) continue;
    if (length_ == sizeof held_) length_ = 0;  // garbage: start again
    held_[length_++] = byte;
    while (length_ > 0) {
      ScannedAnswer scanned = scan_answer({held_, length_}, false);
      if (scanned.status == AnswerScan::partial) break;
      if (scanned.status == AnswerScan::complete && scanned.kind == AnswerKind::attributes)
        return true;
      // Past this answer, or past what begins none, to the next ESC.
      std::size_t drop = std::max<std::size_t>(scanned.length, 1);
      while (drop < length_ && held_[drop] != kEsc) ++drop;
      std::copy(held_ + drop, held_ + length_, held_);
      length_ -= drop;
    }
  }
  return false;
}

void TerminalAnswers::asked(Clock::time_point now, std::chrono::milliseconds wait) {
  asked_ = true;
  owed_ = true;
  due_ = now + wait;
  changed();
}

// A style that comes after a key counts too: it is the terminal's, however
// late. After the device attributes nothing more was asked for.
void TerminalAnswers::took(const ScannedAnswer& answer) {
  if (!asked_ || last_came_ || answer.status != AnswerScan::complete) return;
  if (answer.kind == AnswerKind::attributes) {
    last_came_ = true;
    owed_ = false;
    changed();
    return;
  }
  if (answer.kind != AnswerKind::cursor_style || answer.cursor_style < 0) return;
  cursor_style_ = answer.cursor_style;
  style_news_ = true;
  changed();
}

void TerminalAnswers::key_at(std::size_t offset) {
  if (!owed_ || !direct_ || offset < typed_before_) return;
  owed_ = false;
  changed();
}

std::optional<TerminalAnswers::Clock::time_point> TerminalAnswers::due() const {
  if (!owed_) return std::nullopt;
  return due_;
}

void TerminalAnswers::changed() const {
  if (changed_) changed_();
}

bool remote_login() {
  for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace vorna::platform
