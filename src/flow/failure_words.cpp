/*
 * Words an error for a line on stderr: the program's message for the error's number, then at most
 * one explanation in brackets. The caller's `why` wins; failing that, the host's cause is looked
 * up, and the number only when the cause is unknown.
 */
#include "flow/failure_words.h"

#include <array>
#include <string_view>
#include <utility>

#include "console/errors.h"

namespace vorna::flow {
namespace {

using console::HostCause;

// Where the host's cause is known, it says more than the PC's words.
constexpr std::array<std::pair<HostCause, std::string_view>, 4> kCauseMeanings{{
    {HostCause::locked, "another program holds the file's lock"},
    {HostCause::read_only, "the file system is read-only"},
    {HostCause::no_permission, "no permission, or not a plain file"},
    {HostCause::too_many_open, "too many open files"},
}};

constexpr std::array<std::pair<int, std::string_view>, 2> kNumberMeanings{{
    {console::kPermissionDenied,
     "another program holds the file's lock, or the file system is read-only"},
    {console::kPathFileAccessError, "no permission, or not a plain file"},
}};

std::string_view meaning_of(const console::ProgramError& error) {
  for (const auto& [cause, meaning] : kCauseMeanings)
    if (cause == error.cause) return meaning;
  // A known cause missing from the table gets no meaning: the number's words are only a guess at
  // several causes and could contradict it.
  if (error.cause != HostCause::unknown) return {};
  for (const auto& [number, meaning] : kNumberMeanings)
    if (number == error.number) return meaning;
  return {};
}

}  // namespace

std::string failure_words(const console::ProgramError& error, const std::string& why) {
  std::string words(console::error_message(error.number));
  if (!why.empty()) return words + " (" + why + ")";
  std::string_view meaning = meaning_of(error);
  // With no meaning found the message stands alone, without empty brackets.
  if (!meaning.empty()) words += " (" + std::string(meaning) + ")";
  return words;
}

}  // namespace vorna::flow
