// The terminal key decoder over arbitrary bytes. Input: records of a length
// byte, a gap byte (milliseconds before the chunk comes) and that many bytes.
// Invariants: every byte held is settled once the timeout has passed; bytes
// that come within the timeout decode to the same keys however they are cut
// into chunks; plain ASCII text decodes to itself, one key per byte. The
// answers' scan never claims more bytes than it was given, and the crash
// path's watch sees the last answer however the input is cut.
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/terminal_answers.h"

using namespace vorna::platform;
using namespace std::chrono_literals;

namespace {

struct Chunk {
  std::string bytes;
  std::chrono::milliseconds gap;
};

std::vector<Chunk> chunks_from(const std::uint8_t* data, std::size_t size) {
  std::vector<Chunk> chunks;
  std::size_t i = 0;
  while (i + 2 <= size) {
    std::size_t length = data[i] % 16 + 1;
    auto gap = std::chrono::milliseconds(data[i + 1] % 128);
    i += 2;
    length = std::min(length, size - i);
    chunks.push_back({std::string(reinterpret_cast<const char*>(data + i), length), gap});
    i += length;
  }
  return chunks;
}

// An xterm's own key strings, as terminfo hands them over.
std::vector<TerminalKeyString> xterm_keys() {
  return {{"\x1bOA", KeyName::up},       {"\x1bOB", KeyName::down},
          {"\x1bOC", KeyName::right},    {"\x1bOD", KeyName::left},
          {"\x1bOH", KeyName::home},     {"\x1bOF", KeyName::end},
          {"\x1b[2~", KeyName::insert},  {"\x1b[3~", KeyName::del},
          {"\x1b[5~", KeyName::page_up}, {"\x1b[6~", KeyName::page_down},
          {"\x1bOP", KeyName::f1},       {"\x1b[24~", KeyName::f12},
          {"\x1b[Z", KeyName::back_tab}, {"\x1b[1;5D", KeyName::left, kCtrl}};
}

using Keys = std::vector<PcKey>;

void drain(KeyDecoder& decoder, KeyDecoder::Clock::time_point now, Keys& keys) {
  while (auto key = decoder.take(now)) keys.push_back(*key);
}

// Feeds the chunks at their gaps, taking keys after each; `squeeze` makes
// every gap zero. Ends well past the timeout and the answer gap, so
// everything settles.
Keys decode(const std::vector<Chunk>& chunks, bool squeeze) {
  KeyDecoder decoder(xterm_keys());
  KeyDecoder::Clock::time_point now{};
  Keys keys;
  for (const auto& chunk : chunks) {
    if (!squeeze) now += chunk.gap;
    decoder.feed(chunk.bytes, now);
    drain(decoder, now, keys);
  }
  now += 2 * kAnswerGap;
  drain(decoder, now, keys);
  if (decoder.holds_bytes()) std::abort();  // a byte held for ever
  return keys;
}

bool plain_ascii(const std::string& text) {
  for (unsigned char byte : text)
    if (byte < 0x20 || byte > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto chunks = chunks_from(data, size);
  std::string all;
  for (const auto& chunk : chunks) all += chunk.bytes;

  decode(chunks, false);
  Keys squeezed = decode(chunks, true);
  if (squeezed != decode({{all, 0ms}}, true)) std::abort();

  for (std::size_t at = all.find('\x1b'); at != std::string::npos; at = all.find('\x1b', at + 1))
    for (bool settled : {false, true})
      if (scan_answer(std::string_view(all).substr(at), settled).length > all.size() - at)
        std::abort();
  LastAnswerWatch whole;
  LastAnswerWatch cut;
  bool seen_whole = whole.seen_in(all);
  bool seen_cut = false;
  for (const auto& chunk : chunks) seen_cut = seen_cut || cut.seen_in(chunk.bytes);
  if (seen_whole != seen_cut) std::abort();

  if (plain_ascii(all)) {
    if (squeezed.size() != all.size()) std::abort();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (squeezed[i].byte != static_cast<std::uint8_t>(all[i])) std::abort();
  }
  return 0;
}
