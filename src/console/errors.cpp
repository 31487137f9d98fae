#include "console/errors.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace vorna::console {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 22> kMessages{{
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

// FNV-1a over the file's base name: the same source file always gives the
// same "segment", whatever directory it was built in.
std::uint16_t segment_of(std::string_view file) {
  auto slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char ch : file) hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619u;
  return static_cast<std::uint16_t>((hash >> 16) ^ hash);
}

}  // namespace

std::string_view error_message(int number) {
  for (const auto& [n, text] : kMessages)
    if (n == number) return text;
  return "Unprintable error";
}

void raise_error(int number, std::source_location where) { throw ProgramError{number, where}; }

std::string format_location(const std::source_location& where) {
  auto offset = static_cast<std::uint16_t>((where.line() << 4) | (where.column() & 0xF));
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment_of(where.file_name()), offset);
  return text;
}

}  // namespace vorna::console
