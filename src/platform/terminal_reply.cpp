// The answers are matched against their exact forms, not against the
// general shape of a control string: a key typed behind an answer that was
// cut off breaks the form at once, and is given back as a key.
#include "platform/terminal_reply.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace vorna::platform {
namespace {

constexpr char kEsc = '\033';
// The answers asked for are a few dozen bytes at most; longer is garbage.
constexpr std::size_t kMaxReply = 128;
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

constexpr std::array<std::span<const Element>, 3> kForms{kCursorStyle, kNoCursorStyle, kAttributes};

// How far `text` follows `form`: the bytes that fit, and whether the form
// ended there.
struct Followed {
  std::size_t fitting = 0;
  bool whole = false;
};
Followed follow(std::span<const Element> form, std::string_view text) {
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
bool stray_control(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  return (byte < 0x20 && byte != 0x1B) || byte == 0x7F;
}

// The answer's own bytes, without strays, and where each stands in the input.
struct Text {
  std::string bytes;
  std::vector<std::size_t> at;
};
Text answer_text(std::string_view input) {
  Text text;
  for (std::size_t i = 0; i < input.size() && text.bytes.size() <= kMaxReply; ++i) {
    // Strays are left out once the bytes can only be an answer; before
    // that, a control byte after ESC is a key of its own.
    if (stray_control(input[i]) && text.bytes.size() > kSharedWithKeys) continue;
    text.bytes += input[i];
    text.at.push_back(i);
  }
  return text;
}

// Drops the answer's first `fitting` bytes; strays after them go back to
// the keys with what follows.
ScannedReply broken_after(const Text& text, std::size_t fitting) {
  return {ReplyScan::broken, text.at[fitting - 1] + 1, {}, false};
}

}  // namespace

ScannedReply scan_reply(std::string_view bytes, bool settled) {
  Text text = answer_text(bytes);
  std::size_t best = 0;
  bool growing = false;
  for (auto form : kForms) {
    Followed followed = follow(form, text.bytes);
    if (followed.whole)
      return {ReplyScan::complete, text.at[followed.fitting - 1] + 1,
              text.bytes.substr(0, followed.fitting), false};
    growing |= followed.fitting == text.bytes.size();
    best = std::max(best, followed.fitting);
  }
  bool could_be_key = best <= kSharedWithKeys;
  if (growing && !settled && text.bytes.size() <= kMaxReply)
    return {ReplyScan::partial, 0, {}, could_be_key};
  if (could_be_key) return {};
  // An ESC where the answer's end should be, with a byte after it that
  // does not end the answer, begins the next key. One that stays last is
  // taken for the answer's: an Esc typed there would erase the line.
  if (best < text.bytes.size() && text.bytes[best - 1] == kEsc) --best;
  return broken_after(text, best);
}

}  // namespace vorna::platform
