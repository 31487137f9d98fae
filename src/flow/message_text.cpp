/*
 * Turns a script's text into message slots. The text is first cut into views of its lines, then
 * each line is checked and converted to code page 437 straight into its slot. The first fault ends
 * the work and comes back with its place, which `describe` puts into words.
 */
#include "flow/message_text.h"

#include <vector>

#include "console/host_text.h"
#include "console/line_editor.h"

namespace vorna::flow {
namespace {

// The text cut at its line ends; empty lines at the end dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR goes only when an LF follows it: "a\r\n\nb" gives "a", "" and "b", while a CR closing
    // an unended last line stays in it.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

MessageRefusal refusal(std::size_t line, std::size_t column, std::string reason) {
  return {line, column, std::move(reason)};
}

}  // namespace

// Slots filled before a refusal keep their text and slots past the last line are not touched, so
// pass empty `lines` and ignore them after a refusal.
std::optional<MessageRefusal> message_from_text(std::string_view text, nodemsg::MessageLines& lines,
                                                std::string_view codeset) {
  const auto found = split_lines(text);
  if (found.empty()) return refusal(0, 0, "the message is empty");
  const console::HostText host_text(codeset);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::size_t number = i + 1;
    // Must come before the conversion, which indexes the slots with `i`.
    if (number > nodemsg::kMessageSlots)
      return refusal(number, 0, "a message holds at most 10 lines");
    // On the screen an empty line ends the message, so none can be sent.
    if (found[i].empty())
      return refusal(number, 0, "the line is empty; an empty line ends a message");
    auto fault =
        host_text.to_cp437(found[i], std::size_t{console::LineEditor::kMaxLength}, lines.slots[i]);
    if (fault) return refusal(number, fault->column, std::move(fault->reason));
  }
  return std::nullopt;
}

std::string describe(const MessageRefusal& refusal) {
  std::string where;
  if (refusal.line != 0) where = "line " + std::to_string(refusal.line);
  if (refusal.column != 0) where += ", column " + std::to_string(refusal.column);
  return where.empty() ? refusal.reason : where + ": " + refusal.reason;
}

}  // namespace vorna::flow
