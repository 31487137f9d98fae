// A --send message over arbitrary bytes, in UTF-8 and in Latin-1: what is
// accepted fills slots 1 to n with no gap, each line at most 255 bytes with
// no control byte, and plain ASCII lines come through unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "flow/message_text.h"
#include "nodemsg/message_records.h"

using namespace vorna;

namespace {

// The lines as a script's author meant them, when every byte is printable
// ASCII: LF or CR LF ends each, empty ones at the end dropped.
std::vector<std::string> plain_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool printable_ascii(std::string_view text) {
  for (char ch : text)
    if (ch != '\n' && ch != '\r' && (ch < 0x20 || ch > 0x7E)) return false;
  return true;
}

void check(std::string_view text, std::string_view codeset) {
  nodemsg::MessageLines lines;
  auto refusal = flow::message_from_text(text, lines, codeset);
  if (refusal) {
    if (flow::describe(*refusal).empty()) std::abort();
    return;
  }
  std::size_t used = 0;
  while (used < lines.slots.size() && !lines.slots[used].empty()) ++used;
  if (used == 0) std::abort();
  for (std::size_t i = 0; i < lines.slots.size(); ++i) {
    const std::string& line = lines.slots[i];
    if (i >= used && !line.empty()) std::abort();
    if (line.size() > 255) std::abort();
    for (char ch : line)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) std::abort();
  }
  if (printable_ascii(text)) {
    auto expected = plain_lines(text);
    if (expected.size() != used) std::abort();
    for (std::size_t i = 0; i < used; ++i)
      if (expected[i] != lines.slots[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, "UTF-8");
  check(text, "ISO-8859-1");
  return 0;
}
