/*
 * Builds one line from an error number: the program's message, then in brackets either `why` or,
 * when that is empty, a meaning from a small table.
 */
#include "flow/failure_words.h"

#include <array>
#include <string_view>
#include <utility>

#include "console/errors.h"

namespace vorna::flow {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 2> kMeanings{{
    {console::kPermissionDenied,
     "another program holds the file's lock, or the file system is read-only"},
    {console::kPathFileAccessError, "no permission, or not a plain file"},
}};

}  // namespace

std::string failure_words(int error_number, const std::string& why) {
  std::string words(console::error_message(error_number));
  if (!why.empty()) return words + " (" + why + ")";
  // Each number is listed once, so at most one meaning is added; an unlisted number keeps the bare
  // message.
  for (const auto& [number, meaning] : kMeanings)
    if (number == error_number) words += " (" + std::string(meaning) + ")";
  return words;
}

}  // namespace vorna::flow
