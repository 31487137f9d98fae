// Key decoding. Terminals send a named key as ESC [ params final (CSI),
// ESC O final (SS3) or a string of their own; the xterm modifier parameter
// (";2" Shift, ";3" Alt, ";5" Ctrl ...) folds the modifiers in. Alt with a
// plain key is ESC followed at once by that key. Typed characters come in
// the terminal's character set and become their code page 437 byte. The
// terminal's answers to queries (ESC P ... ESC \, ESC [ ? ... c) come among
// the keys and are taken out whole before any key is looked for.
#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/cp437.h"
#include "platform/terminal_answers.h"

namespace vorna::platform {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 32;  // longer runs are garbage, not keys
// A control string longer than any answer is garbage.
constexpr std::size_t kMaxControlString = 128;
constexpr PcKey kEscKey{0x1B, 0x01};
constexpr PcKey kBackspaceKey{0x08, 0x0E};
constexpr PcKey kCtrl2Key{0x00, 0x03};  // the PC key that types NUL

// CSI n ~ : the VT220 numbers. 1-6 are sent by xterm, tmux, PuTTY and the
// Linux console; 7 and 8 are Home and End on rxvt-like terminals and
// PuTTY's rxvt mode; 11-15 are F1-F5 on PuTTY's default keyboard.
struct TildeKey {
  int number;
  KeyName name;
  unsigned modifiers;
};
constexpr std::array<TildeKey, 28> kTildeKeys{{
    {1, KeyName::home, 0},
    {2, KeyName::insert, 0},
    {3, KeyName::del, 0},
    {4, KeyName::end, 0},
    {5, KeyName::page_up, 0},
    {6, KeyName::page_down, 0},
    {7, KeyName::home, 0},
    {8, KeyName::end, 0},
    {11, KeyName::f1, 0},
    {12, KeyName::f2, 0},
    {13, KeyName::f3, 0},
    {14, KeyName::f4, 0},
    {15, KeyName::f5, 0},
    {17, KeyName::f6, 0},
    {18, KeyName::f7, 0},
    {19, KeyName::f8, 0},
    {20, KeyName::f9, 0},
    {21, KeyName::f10, 0},
    {23, KeyName::f11, 0},
    {24, KeyName::f12, 0},
    // The Linux console and PuTTY send Shift-F3 to Shift-F10 as F13-F20
    // (Shift-F1 and Shift-F2 come as F11 and F12 there).
    {25, KeyName::f3, kShift},
    {26, KeyName::f4, kShift},
    {28, KeyName::f5, kShift},
    {29, KeyName::f6, kShift},
    {31, KeyName::f7, kShift},
    {32, KeyName::f8, kShift},
    {33, KeyName::f9, kShift},
    {34, KeyName::f10, kShift},
}};

// Final bytes of CSI and SS3 that name a key: xterm, tmux and PuTTY send
// the cursor keys as CSI in normal mode and SS3 in application mode.
struct FinalKey {
  char final_byte;
  KeyName name;
};
constexpr std::array<FinalKey, 11> kFinalKeys{{
    {'A', KeyName::up},
    {'B', KeyName::down},
    {'C', KeyName::right},
    {'D', KeyName::left},
    {'H', KeyName::home},
    {'F', KeyName::end},
    {'E', KeyName::begin},
    {'P', KeyName::f1},
    {'Q', KeyName::f2},
    {'R', KeyName::f3},
    {'S', KeyName::f4},
}};

// SS3 keys of the application keypad (xterm, PuTTY): what the key types.
struct KeypadKey {
  char final_byte;
  PcKey key;
};
constexpr std::array<KeypadKey, 17> kKeypadKeys{{
    {'M', {0x0D, 0x1C}},
    {'j', {'*', 0x37}},
    {'k', {'+', 0x4E}},
    {'l', {',', 0x33}},
    {'m', {'-', 0x4A}},
    {'n', {'.', 0x53}},
    {'o', {'/', 0x35}},
    {'p', {'0', 0x52}},
    {'q', {'1', 0x4F}},
    {'r', {'2', 0x50}},
    {'s', {'3', 0x51}},
    {'t', {'4', 0x4B}},
    {'u', {'5', 0x4C}},
    {'v', {'6', 0x4D}},
    {'w', {'7', 0x47}},
    {'x', {'8', 0x48}},
    {'y', {'9', 0x49}},
}};

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

// What one decoding step found: a key, named with its modifiers or as it
// is, or bytes to wait for or to drop.
struct Match {
  DecodeStatus status = DecodeStatus::not_a_key;
  std::size_t length = 0;       // bytes used up (complete) or to drop (not a key)
  std::optional<KeyName> name;  // complete: a named key, with `modifiers`
  unsigned modifiers = 0;
  PcKey key{};  // complete without a name: the key as it is
};

Match complete(std::size_t length, PcKey key) {
  return {DecodeStatus::complete, length, std::nullopt, 0, key};
}
Match named(std::size_t length, KeyName name, unsigned modifiers) {
  return {DecodeStatus::complete, length, name, modifiers, {}};
}
// No key: `length` bytes to drop (overrun: and the rest of their run).
Match no_key(DecodeStatus status, std::size_t length) {
  return {status, length, std::nullopt, 0, {}};
}
Match not_a_key(std::size_t length) { return no_key(DecodeStatus::not_a_key, length); }
Match partial() { return no_key(DecodeStatus::partial, 0); }
Match overrun(std::size_t length) { return no_key(DecodeStatus::overrun, length); }

// A sequence cut short: wait for the rest, or once settled drop it.
Match unfinished(std::size_t length, bool settled) {
  return settled ? not_a_key(length) : partial();
}

std::optional<KeyName> final_key(char final_byte) {
  for (const auto& entry : kFinalKeys)
    if (entry.final_byte == final_byte) return entry.name;
  return std::nullopt;
}

// The xterm modifier parameter m stands for the bits m - 1.
unsigned modifier_bits(int parameter) { return parameter > 1 ? unsigned(parameter - 1) : 0u; }

PcKey typed_key(std::uint8_t byte) {
  if (byte == 0x7F || byte == 0x08) return kBackspaceKey;  // DEL from most terminals, BS from some
  if (byte == 0x00) return kCtrl2Key;                      // Ctrl-Space or Ctrl-@
  return ordinary_pc_key(byte);
}

// A typed character beyond ASCII at the start of `bytes`, in the
// terminal's character set: its code page 437 byte, or dropped whole when
// code page 437 has no such character.
Match decode_character(std::string_view bytes, const Charset& charset, bool settled) {
  TypedCharacter typed = charset.decode(bytes, settled);
  if (typed.status == TypedCharacter::Status::partial) return partial();
  if (typed.status == TypedCharacter::Status::invalid) return not_a_key(typed.length);
  auto byte = cp437_byte(typed.code_point);
  if (!byte) return not_a_key(typed.length);
  // Scan code 0: as a character typed with Alt and the keypad.
  return complete(typed.length, PcKey{*byte, 0});
}

// Parameters of a CSI or SS3 sequence, "1;5" -> {1, 5}; an empty one is 0.
// Anything but digits and ';' (private markers, sub-parameters) -> nothing.
std::optional<std::vector<int>> parse_parameters(std::string_view text) {
  std::vector<int> values{0};
  for (char ch : text) {
    if (ch == ';') {
      values.push_back(0);
    } else if (ch >= '0' && ch <= '9') {
      values.back() = std::min(values.back() * 10 + (ch - '0'), 9999);
    } else {
      return std::nullopt;
    }
  }
  if (text.empty()) values.clear();
  return values;
}

// Where a sequence's parameters end and its final byte stands; a run with
// no final byte yet is unfinished.
struct Frame {
  std::size_t final_at = 0;
  bool has_intermediate = false;
};
std::optional<Frame> frame_sequence(std::string_view bytes, std::size_t start) {
  // Parameter and intermediate bytes in any order make up the run: a
  // malformed one is dropped up to its final byte, as an overlong one is.
  Frame frame{start, false};
  for (; frame.final_at < bytes.size(); ++frame.final_at) {
    std::uint8_t byte = byte_at(bytes, frame.final_at);
    if (byte < 0x20 || byte > 0x3F) break;
    if (byte <= 0x2F) frame.has_intermediate = true;
  }
  if (frame.final_at == bytes.size()) return std::nullopt;
  return frame;
}

// A CSI or SS3 run after its two lead bytes, taken apart.
struct Run {
  std::uint8_t final_byte = 0;
  std::size_t length = 0;
  std::vector<int> params;
};

// The run at the start of `bytes`; or nothing, with `answer` set, while it
// is unfinished or when it can be no key.
std::optional<Run> take_run(std::string_view bytes, bool settled, Match& answer) {
  auto frame = frame_sequence(bytes, 2);
  if (!frame) {
    answer =
        (bytes.size() > kMaxSequence ? overrun(bytes.size()) : unfinished(bytes.size(), settled));
    return std::nullopt;
  }
  std::uint8_t final_byte = byte_at(bytes, frame->final_at);
  if (final_byte < 0x40 || final_byte > 0x7E) {
    answer = (not_a_key(frame->final_at));
    return std::nullopt;
  }
  std::size_t length = frame->final_at + 1;
  auto params = parse_parameters(bytes.substr(2, frame->final_at - 2));
  // As long as a run cut short would have been dropped, or with bytes no key
  // carries: no key.
  if (frame->final_at > kMaxSequence || !params || frame->has_intermediate) {
    answer = (not_a_key(length));
    return std::nullopt;
  }
  return Run{final_byte, length, std::move(*params)};
}

Match decode_tilde(const std::vector<int>& params, std::size_t length) {
  if (params.empty() || params.size() > 2) return not_a_key(length);
  unsigned modifiers = params.size() == 2 ? modifier_bits(params[1]) : 0;
  for (const auto& entry : kTildeKeys)
    if (entry.number == params[0]) return named(length, entry.name, entry.modifiers | modifiers);
  return not_a_key(length);  // bracketed-paste marks and the like
}

// ESC [ ... : CSI from xterm, tmux, PuTTY and the Linux console.
Match decode_csi(std::string_view bytes, bool settled) {
  if (bytes.size() == 2) {
    if (!settled) return partial();
    auto alt = alt_pc_key('[');
    return alt ? complete(2, *alt) : not_a_key(2);
  }
  if (byte_at(bytes, 2) == '[') {  // the Linux console's F1-F5: ESC [ [ A .. E
    if (bytes.size() == 3) return unfinished(3, settled);
    char final_byte = bytes[3];
    if (final_byte >= 'A' && final_byte <= 'E')
      return named(4, static_cast<KeyName>(int(KeyName::f1) + (final_byte - 'A')), 0);
    return not_a_key(4);
  }
  Match answer;
  auto run = take_run(bytes, settled, answer);
  if (!run) return answer;
  auto [final_byte, length, params] = *run;
  if (final_byte == '~') return decode_tilde(params, length);
  if (final_byte == 'Z') return named(length, KeyName::back_tab, 0);  // Shift-Tab everywhere
  if (final_byte == 'G') return named(length, KeyName::begin, 0);     // keypad 5, Linux console
  auto name = final_key(static_cast<char>(final_byte));
  // A key carries no parameter or "1;m"; anything else (a cursor position
  // report "row;column R", say) is no key.
  bool key_form = params.empty() || (params.at(0) <= 1 && params.size() <= 2);
  if (!name || !key_form) return not_a_key(length);
  unsigned modifiers = params.size() == 2 ? modifier_bits(params.at(1)) : 0;
  return named(length, *name, modifiers);
}

// ESC O ... : SS3, the cursor keys in application mode and F1-F4 (xterm,
// tmux, PuTTY); old xterms put the modifier digit in front: ESC O 5 P.
Match decode_ss3(std::string_view bytes, bool settled) {
  if (bytes.size() == 2) {
    if (!settled) return partial();
    return (complete(2, *alt_pc_key('O')));  // Alt-O, sent as ESC O
  }
  Match answer;
  auto run = take_run(bytes, settled, answer);
  if (!run) return answer;
  auto [final_byte, length, params] = *run;
  unsigned modifiers = params.empty() ? 0 : modifier_bits(params.back());
  if (auto name = final_key(static_cast<char>(final_byte))) return named(length, *name, modifiers);
  for (const auto& entry : kKeypadKeys)
    if (entry.final_byte == static_cast<char>(final_byte)) return complete(length, entry.key);
  return not_a_key(length);
}

// ESC P body ESC \ : a device control string that is not the answer asked
// for, dropped whole. Its body is printable ASCII; any other byte cancels
// it, and an ESC that does not end it begins the next key. ESC P with
// nothing after it is Alt-P.
Match decode_control_string(std::string_view bytes, bool settled) {
  Match alt_p = complete(2, *alt_pc_key('P'));
  std::size_t scanned = std::min(bytes.size(), kMaxControlString);
  for (std::size_t i = 2; i < scanned; ++i) {
    std::uint8_t byte = byte_at(bytes, i);
    if (byte == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '\\') return not_a_key(i + 2);
    const Match cancelled = i == 2 ? alt_p : not_a_key(i);
    // The end may be on its way; settled, the ESC begins the next key.
    if (byte == kEsc && i + 1 == bytes.size()) return settled ? cancelled : partial();
    if (byte < 0x20 || byte > 0x7E) return cancelled;
  }
  if (bytes.size() >= kMaxControlString)
    return no_key(DecodeStatus::string_overrun, kMaxControlString);
  if (bytes.size() == 2 && settled) return alt_p;
  return unfinished(bytes.size(), settled);
}

// The terminal's own strings: the longest one that starts `bytes`, or
// partial while `bytes` could still grow into one.
std::optional<Match> match_terminal_key(std::string_view bytes,
                                        const std::vector<TerminalKeyString>& keys, bool settled) {
  const TerminalKeyString* best = nullptr;
  bool could_grow = false;
  for (const auto& key : keys) {
    if (key.bytes.empty()) continue;
    if (bytes.starts_with(key.bytes)) {
      if (!best || key.bytes.size() > best->bytes.size()) best = &key;
    } else if (std::string_view(key.bytes).starts_with(bytes)) {
      could_grow = true;
    }
  }
  if (could_grow && !settled) return partial();
  if (best) return named(best->bytes.size(), best->name, best->modifiers);
  return std::nullopt;
}

// An escape sequence at the start of `bytes` (which starts with ESC);
// nothing when the bytes after ESC start none.
std::optional<Match> decode_sequence(std::string_view bytes,
                                     const std::vector<TerminalKeyString>& keys, bool settled) {
  if (auto own = match_terminal_key(bytes, keys, settled)) return *own;
  if (bytes.size() == 1) return settled ? complete(1, kEscKey) : partial();
  std::uint8_t second = byte_at(bytes, 1);
  if (second == '[') return decode_csi(bytes, settled);
  if (second == 'O') return decode_ss3(bytes, settled);
  if (second == 'P') return decode_control_string(bytes, settled);
  return std::nullopt;
}

Match add_alt(Match inner) {
  inner.length += 1;
  if (inner.status == DecodeStatus::complete) {
    if (inner.name) {
      inner.modifiers |= kAlt;
    } else {
      inner.status = DecodeStatus::not_a_key;  // an Alt keypad key: nothing on the PC
    }
  }
  return inner;
}

Decoded finish(const Match& match) {
  PcKey key = match.name ? pc_key_for(*match.name, match.modifiers) : match.key;
  return {match.status, match.length, match.status == DecodeStatus::complete ? key : PcKey{}};
}

Match decode_escape(std::string_view bytes, const std::vector<TerminalKeyString>& keys,
                    const Charset& charset, bool settled) {
  if (auto sequence = decode_sequence(bytes, keys, settled)) return *sequence;
  std::uint8_t second = byte_at(bytes, 1);
  if (second == kEsc) {
    // ESC before a whole sequence is Alt with that key (PuTTY, rxvt);
    // otherwise the first ESC is the Esc key on its own.
    if (bytes.size() == 2) return settled ? complete(1, kEscKey) : partial();
    // Before a control string (or Alt-P) or an answer the ESC is the Esc key.
    if (byte_at(bytes, 2) == 'P' || begins_answer(bytes.substr(1))) return complete(1, kEscKey);
    auto inner = decode_sequence(bytes.substr(1), keys, settled);
    if (!inner) return complete(1, kEscKey);
    return add_alt(*inner);
  }
  if (second >= 0x80) {  // Alt with a character beyond ASCII: no PC key
    Match character = decode_character(bytes.substr(1), charset, settled);
    if (character.status == DecodeStatus::partial) return character;
    return not_a_key(1 + std::max<std::size_t>(character.length, 1));
  }
  if (auto alt = alt_pc_key(second)) return complete(2, *alt);
  // A control byte after ESC is its own key (a quick Ctrl-C must not be lost).
  if (second < 0x20) return complete(1, kEscKey);
  return not_a_key(2);
}

}  // namespace

Decoded decode_key(std::string_view bytes, const std::vector<TerminalKeyString>& terminal_keys,
                   const Charset& charset, bool settled) {
  std::uint8_t first = byte_at(bytes, 0);
  if (first == kEsc) return finish(decode_escape(bytes, terminal_keys, charset, settled));
  if (first >= 0x80) return finish(decode_character(bytes, charset, settled));
  return finish(complete(1, typed_key(first)));
}

KeyDecoder::KeyDecoder(std::vector<TerminalKeyString> terminal_keys,
                       std::chrono::milliseconds esc_timeout, Charset charset)
    : terminal_keys_(std::move(terminal_keys)),
      esc_timeout_(std::clamp(esc_timeout, std::chrono::milliseconds(0), kMaxEscTimeout)),
      charset_(std::move(charset)) {}

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
  if (bytes.empty()) return;
  // Bytes held past their timeout settle before the new ones join them: an
  // Esc pressed a while before a letter is not Alt with that letter. After
  // a pause, what comes is no longer part of an overlong string.
  decode_pending(now);
  if (now - last_input_ >= esc_timeout_) dropping_string_ = false;
  pending_.append(bytes);
  if (answers_) answers_->came(bytes.size());
  last_input_ = now;
}

KeyDecoder::Clock::time_point KeyDecoder::answer_settles(bool could_be_key) const {
  if (!could_be_key) return last_input_ + kAnswerGap;
  auto due = answers_due();
  if (!due) return last_input_ + esc_timeout_;
  return std::min(last_input_ + kAnswerGap, std::max(last_input_ + esc_timeout_, *due));
}

KeyDecoder::AnswerStep KeyDecoder::take_answer(Clock::time_point now) {
  if (byte_at(pending_, 0) != kEsc) return AnswerStep::keys;
  ScannedAnswer scanned = scan_answer(pending_, false);
  if (scanned.status == AnswerScan::partial) {
    if (now < answer_settles(scanned.could_be_key)) return AnswerStep::wait;
    scanned = scan_answer(pending_, true);
  }
  if (scanned.status == AnswerScan::not_an_answer) return AnswerStep::keys;
  if (answers_) answers_->took(scanned);
  drop_pending(scanned.length);
  return AnswerStep::taken;
}

void KeyDecoder::decode_pending(Clock::time_point now) {
  const bool settled = now - last_input_ >= esc_timeout_;
  while (!pending_.empty()) {
    if (dropping_run_ && (drop_rest_of_run() || pending_.empty())) return;
    if (dropping_string_ && (drop_rest_of_string() || pending_.empty())) return;
    AnswerStep answer = take_answer(now);
    if (answer == AnswerStep::wait) return;
    if (answer == AnswerStep::taken) continue;
    Decoded decoded = decode_key(pending_, terminal_keys_, charset_, settled);
    if (decoded.status == DecodeStatus::partial) return;
    // The terminal sent this key after every byte before it.
    if (decoded.status == DecodeStatus::complete && answers_) answers_->key_at(consumed_);
    drop_pending(std::max<std::size_t>(decoded.length, 1));
    if (decoded.status == DecodeStatus::complete) ready_.push_back(decoded.key);
    dropping_run_ = decoded.status == DecodeStatus::overrun;
    dropping_string_ = decoded.status == DecodeStatus::string_overrun;
  }
}

void KeyDecoder::drop_pending(std::size_t count) {
  pending_.erase(0, count);
  consumed_ += count;
}

bool KeyDecoder::drop_rest_of_string() {
  std::size_t end = 0;
  while (end < pending_.size() && byte_at(pending_, end) >= 0x20) ++end;
  bool goes_on = end == pending_.size();
  bool ends_here =
      end + 1 < pending_.size() && byte_at(pending_, end) == kEsc && pending_[end + 1] == '\\';
  drop_pending(ends_here ? end + 2 : end);
  dropping_string_ = goes_on;
  return goes_on;
}

bool KeyDecoder::holds_partial_answer() const {
  if (pending_.empty() || byte_at(pending_, 0) != kEsc) return false;
  ScannedAnswer scanned = scan_answer(pending_, false);
  return scanned.status == AnswerScan::partial && !scanned.could_be_key;
}

void KeyDecoder::discard_keys(Clock::time_point now) {
  decode_pending(now);
  ready_.clear();
  // What is left is partial: an answer that may still come is kept.
  bool answer = false;
  if (!pending_.empty() && byte_at(pending_, 0) == kEsc) {
    ScannedAnswer scanned = scan_answer(pending_, false);
    auto due = answers_due();
    bool awaited = !scanned.could_be_key || (due && now < *due);
    answer = scanned.status == AnswerScan::partial && awaited;
  }
  if (!answer) drop_pending(pending_.size());
  dropping_run_ = false;
}

bool KeyDecoder::drop_rest_of_run() {
  std::size_t end = 0;
  while (end < pending_.size() && byte_at(pending_, end) >= 0x20 && byte_at(pending_, end) <= 0x3F)
    ++end;
  bool goes_on = end == pending_.size();
  if (!goes_on && byte_at(pending_, end) >= 0x40 && byte_at(pending_, end) <= 0x7E) ++end;
  drop_pending(end);
  dropping_run_ = goes_on;
  return goes_on;
}

std::optional<PcKey> KeyDecoder::take(Clock::time_point now) {
  if (ready_.empty()) decode_pending(now);
  if (ready_.empty()) return std::nullopt;
  PcKey key = ready_.front();
  ready_.pop_front();
  return key;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::settle_time() const {
  if (pending_.empty()) return std::nullopt;
  if (byte_at(pending_, 0) == kEsc) {
    ScannedAnswer scanned = scan_answer(pending_, false);
    if (scanned.status == AnswerScan::partial) return answer_settles(scanned.could_be_key);
  }
  return last_input_ + esc_timeout_;
}

}  // namespace vorna::platform
