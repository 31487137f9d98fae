// The DOS name rules over arbitrary names and current directories. Input:
// the current directory's parts separated by '/', a newline, then the name
// (a leading '!' stands for a host that cannot tell its directory).
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/dos_names.h"

using namespace vorna;

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return text;
}

std::optional<std::vector<std::string>> directory_from(std::string_view text) {
  if (!text.empty() && text[0] == '!') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    auto end = std::min(text.find('/', start), text.size());
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// What every resolved name must look like.
// A full name over the limit is allowed only for a name taken relative to
// a working directory deeper than DOS could go, and only below it.
void check_length(std::string_view given, const console::DosName& name,
                  const std::optional<std::vector<std::string>>& directory) {
  if (name.full_name.size() <= console::kMaxFullName) return;
  bool from_root = !given.empty() && (given[0] == '\\' || given[0] == '/');
  if (from_root || !directory || name.parts.size() < directory->size() ||
      !std::equal(directory->begin(), directory->end(), name.parts.begin()))
    std::abort();
}

void check_resolved(const console::DosName& name) {
  const std::string& full = name.full_name;
  if (full.rfind("C:\\", 0) != 0) std::abort();
  std::string joined = "C:\\";
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    const std::string& part = name.parts[i];
    if (part.empty() || part == "." || part == "..") std::abort();
    if (part.find_first_of("\\/:") != std::string::npos) std::abort();
    joined += (i ? "\\" : "") + part;
  }
  if (upper(joined) != full) std::abort();
  for (unsigned char byte : full)
    if (byte >= 'a' && byte <= 'z') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto newline = input.find('\n');
  std::string_view directory_spec =
      newline == std::string_view::npos ? "" : input.substr(0, newline);
  std::string_view name = newline == std::string_view::npos ? input : input.substr(newline + 1);
  auto directory = directory_from(directory_spec);
  // A host directory may be called anything; the checks below hold for the
  // directories a DOS name could have named.
  for (unsigned char byte : directory_spec)
    if (byte != '/' && (console::refused_in_dos_name(byte) || byte == '\\' || byte == ':'))
      return 0;
  if (directory)
    for (const auto& part : *directory)
      if (part == "." || part == "..") return 0;  // a host's working directory has none

  console::DosName resolved;
  int error = console::resolve_dos_name(name, directory, resolved);
  if (error != 0) {
    if (error != 64 && error != 68 && error != 76) std::abort();
    return 0;
  }
  check_resolved(resolved);
  check_length(name, resolved, directory);
  if (resolved.full_name.size() > console::kMaxFullName) return 0;

  // A full name is already resolved: resolving it again, from anywhere,
  // changes nothing.
  console::DosName again;
  if (console::resolve_dos_name(resolved.full_name, std::vector<std::string>{"ELSEWHERE"}, again))
    std::abort();
  if (again.full_name != resolved.full_name) std::abort();
  return 0;
}
