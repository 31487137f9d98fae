/*
 * Looks up the fixed text of an error number, throws the number with its calling place, and
 * renders that place as two hex words. The exception carries no text: message and location are
 * worked out from it on request.
 */
#include "console/errors.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace vorna::console {
namespace {

// Keep the size equal to the rows: a spare slot would give number 0 an empty text.
constexpr std::array<std::pair<ErrorNumber, std::string_view>, 22> kMessages{{
    {kIllegalFunctionCall, "Illegal function call"},
    {kOutOfMemory, "Out of memory"},
    {kOutOfStringSpace, "Out of string space"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEnd, "Input past end of file"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kAdvancedFeatureUnavailable, "Advanced feature unavailable"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
}};

// FNV-1a over the file's base name: the same source file always gives the
// same "segment", whatever directory it was built in.
std::uint16_t segment_of(std::string_view file) {
  auto slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  // The cast keeps bytes above 0x7F from sign-extending into the hash.
  for (char ch : file) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  return static_cast<std::uint16_t>((hash >> 16) ^ hash);
}

}  // namespace

// The view points at a string literal, so it stays valid.
std::string_view error_message(int number) {
  for (const auto& [n, text] : kMessages)
    if (n == number) return text;
  return "Unprintable error";
}

void raise_error(int number, std::source_location where) { throw ProgramError{number, where}; }

std::string format_location(const std::source_location& where) {
  auto offset = static_cast<std::uint16_t>((where.line() << 4) | (where.column() & 0xF));
  // Nine characters and the closing zero.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment_of(where.file_name()), offset);
  return text;
}

}  // namespace vorna::console
