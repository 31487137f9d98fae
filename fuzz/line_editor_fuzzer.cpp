// The line editor fed random PC keys. The keyboard here answers "no key" once
// after every key, so the editor places what was typed before it waits for
// the next; at every such wait the screen is held to a plain model of the
// line: the line never exceeds 255 bytes, the cells from the anchor show it
// (freed cells blank), and the cursor stands on the edit position. The
// returned line must equal the model's. Input: a flags byte (bit 0: standard
// output is the console), the start row, the prompt length, then (byte,
// scan code) pairs; an Enter is always pressed last.
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "console/key_reader.h"
#include "console/line_editor.h"
#include "console/text_screen.h"
#include "memory_file_host.h"
#include "platform/memory_display.h"
#include "support/test_console.h"

using namespace vorna;
using console::KeyAction;

namespace {

constexpr int kMaxLine = 255;
constexpr int kColumns = 80;

bool is_word_byte(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The line as the keys should leave it.
struct LineModel {
  std::string line;
  int position = 0;
  bool insert = false;
  int widest = 0;  // the longest the line has been: cells up to there were drawn

  void place(const std::string& bytes) {
    int k = static_cast<int>(bytes.size());
    int length = static_cast<int>(line.size());
    int grown = insert ? length + k : std::max(length, position + k);
    if (grown > kMaxLine) return;  // dropped whole, with a bell
    if (insert)
      line.insert(static_cast<std::size_t>(position), bytes);
    else
      line.replace(static_cast<std::size_t>(position),
                   std::min<std::size_t>(bytes.size(), line.size() - position), bytes);
    position += k;
    widest = std::max(widest, static_cast<int>(line.size()));
  }

  void apply(const console::Key& key) {
    auto effect = console::key_effect(key);
    if (effect.action == KeyAction::type) return place(std::string(1, static_cast<char>(key.code)));
    if (effect.insert_off) insert = false;
    int length = static_cast<int>(line.size());
    // One key a line where it fits: the model reads as a table.
    // clang-format off
    switch (effect.action) {
      case KeyAction::delete_left:
        if (position > 0) line.erase(static_cast<std::size_t>(--position), 1);
        else if (length > 0) line.erase(0, 1);
        break;
      case KeyAction::delete_here:
        if (position < length) line.erase(static_cast<std::size_t>(position), 1);
        break;
      case KeyAction::tab: place(std::string(static_cast<std::size_t>(8 - position % 8), ' ')); break;
      case KeyAction::erase_line: line.clear(); position = 0; break;
      case KeyAction::erase_to_end: line.resize(static_cast<std::size_t>(position)); break;
      case KeyAction::word_left:
        while (position > 0 && !is_word_byte(line[position - 1])) --position;
        while (position > 0 && is_word_byte(line[position - 1])) --position;
        break;
      case KeyAction::word_right:
        while (position < length && is_word_byte(line[position])) ++position;
        while (position < length && !is_word_byte(line[position])) ++position;
        break;
      case KeyAction::start_of_line: position = 0; break;
      case KeyAction::end_of_line: position = length; break;
      case KeyAction::cursor_left: if (position > 0) --position; break;
      case KeyAction::cursor_right:
        if (position < length) ++position;
        else place(" ");
        break;
      case KeyAction::insert_toggle: insert = !insert; break;
      default: break;  // end of line, break, bells, nothing: the line stays
    }
    // clang-format on
  }
};

// Keys from the fuzz input; "no key" once after each key.
class FuzzKeys final : public platform::KeySource {
 public:
  std::deque<platform::PcKey> keys;
  std::function<void(platform::PcKey)> before_key;  // the editor waits: check it

  std::optional<platform::PcKey> take_key(std::chrono::milliseconds) override {
    if (keys.empty()) return std::nullopt;
    if (!idle_shown_) {
      idle_shown_ = true;
      return std::nullopt;
    }
    idle_shown_ = false;
    auto key = keys.front();
    keys.pop_front();
    before_key(key);
    return key;
  }
  bool ended() const override { return keys.empty(); }
  bool stop_requested() const override { return false; }
  void discard_waiting() override { keys.clear(); }

 private:
  bool idle_shown_ = false;
};

void check_screen(const console::Console& console, const LineModel& model, int anchor) {
  if (model.line.size() > kMaxLine) std::abort();
  const auto& screen = console.screen;
  for (int i = 0; i < model.widest; ++i) {
    int cell = anchor + i;
    auto glyph = screen.cell(cell / kColumns + 1, cell % kColumns + 1).glyph;
    auto wanted = i < static_cast<int>(model.line.size()) ? model.line[i] : ' ';
    if (glyph != static_cast<std::uint8_t>(wanted)) std::abort();
  }
  int at = anchor + model.position;
  if (screen.cursor_row != at / kColumns + 1 || screen.cursor_column != at % kColumns + 1)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  bool stdout_console = data[0] & 1;
  int start_row = data[1] % 18 + 1;
  int prompt_length = data[2] % kColumns;

  FuzzKeys keys;
  platform::MemoryDisplay display;
  testing::CapturedStreams streams;
  streams.stdout_console = stdout_console;
  fuzzing::MemoryFileHost files;
  console::Console console({display, keys, files, streams});
  console::start_text_screen(console);
  for (std::size_t i = 3; i + 1 < size; i += 2) {
    platform::PcKey pair{data[i], data[i + 1]};
    auto key = console::classify_key(pair, true);
    // With both ends on the console a break waits for a key after a pause;
    // the break itself is reached with standard output redirected.
    if (stdout_console && key && key->kind == console::KeyKind::break_key) continue;
    if (stdout_console && key && console::key_effect(*key).action == KeyAction::break_line)
      continue;
    keys.keys.push_back(pair);
  }
  keys.keys.push_back({0x0D, 0x1C});

  console::clear_screen(console);
  console::move_cursor(console, start_row, 1);
  int anchor = (start_row - 1) * kColumns + (stdout_console ? prompt_length : 0);

  LineModel model;
  bool ended_line = false;
  keys.before_key = [&](platform::PcKey pair) {
    check_screen(console, model, anchor);
    auto key = console::classify_key(pair, true);
    if (!key) return;
    if (console::key_effect(*key).action == KeyAction::end_line) ended_line = true;
    model.apply(*key);
  };

  std::string line;
  try {
    line = console::read_line(console, std::string(static_cast<std::size_t>(prompt_length), 'P'));
  } catch (const console::ProgramEnded&) {
    return 0;  // the break ending
  }
  if (!ended_line || line != model.line) std::abort();
  return 0;
}
