#include "console/dos_names.h"

#include <algorithm>

#include "console/errors.h"

namespace vorna::console {
namespace {

// Beyond the control bytes: the wildcards, the drive colon anywhere but
// second, and the bytes DOS keeps for its command line and FCBs.
constexpr std::string_view kRefusedBytes = "*?:\"+,;=[]|<>";

bool is_separator(char ch) { return ch == '\\' || ch == '/'; }

char ascii_upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

// Folds "." and ".." into `parts`; false when ".." climbs above the root.
bool append_parts(std::string_view path, std::vector<std::string>& parts) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      // An empty part (a doubled separator) names nothing and is skipped.
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

std::string full_name_of(const std::vector<std::string>& parts) {
  std::string full = "C:\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) full += '\\';
    for (char ch : parts[i]) full += ascii_upper(ch);
  }
  return full;
}

// The bytes that count towards the full-name limit. The host's working
// directory can lie deeper than any DOS directory could, so for a name
// that stays below it only what the name adds counts; the file is still
// found wherever the program is started.
std::size_t counted_length(const std::string& full, const std::vector<std::string>& parts,
                           const std::vector<std::string>* below) {
  if (below == nullptr || parts.size() < below->size() ||
      !std::equal(below->begin(), below->end(), parts.begin()))
    return full.size();
  return full_name_of({parts.begin() + static_cast<std::ptrdiff_t>(below->size()), parts.end()})
      .size();
}

}  // namespace

bool refused_in_dos_name(unsigned char byte) {
  return byte < 0x20 || kRefusedBytes.find(static_cast<char>(byte)) != std::string_view::npos;
}

int resolve_dos_name(std::string_view name,
                     const std::optional<std::vector<std::string>>& current_directory,
                     DosName& resolved) {
  // Whatever the byte before the colon is, it names a drive, and only C: exists.
  if (name.size() >= 2 && name[1] == ':') {
    if (ascii_upper(name[0]) != 'C') return kDeviceUnavailable;
    name.remove_prefix(2);
  }
  for (char ch : name)
    if (refused_in_dos_name(static_cast<unsigned char>(ch))) return kBadFileName;

  std::vector<std::string> parts;
  const std::vector<std::string>* below = nullptr;
  if (name.empty() || !is_separator(name[0])) {
    if (!current_directory) return kPathNotFound;
    parts = *current_directory;
    below = &*current_directory;
  }
  if (!append_parts(name, parts)) return kPathNotFound;

  std::string full = full_name_of(parts);
  if (counted_length(full, parts, below) > kMaxFullName) return kBadFileName;
  resolved.full_name = std::move(full);
  resolved.parts = std::move(parts);
  return 0;
}

}  // namespace vorna::console
