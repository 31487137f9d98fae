// The DOS name rules: a name as the program gives it, and the current
// directory, become the full name ("C:\RA\NODES\NODE1.RA") and the parts the
// host looks up below its root. Drive C: is the host's root; no other drive
// exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorna::console {

struct DosName {
  std::string full_name;           // upper-cased, "\" separated, drive first
  std::vector<std::string> parts;  // below the root, spelled as given
};

inline constexpr std::size_t kMaxFullName = 129;

// Resolves `name` against `current_directory` (parts below the root; none
// when the host could not tell). Returns 0, or the error number: 64 for a
// byte a DOS name cannot hold or a full name over 129 bytes, 68 for a drive
// other than C:, 76 for a path that climbs above the root or needs an
// unknown current directory.
int resolve_dos_name(std::string_view name,
                     const std::optional<std::vector<std::string>>& current_directory,
                     DosName& resolved);

// True for the bytes no DOS file name may hold.
bool refused_in_dos_name(unsigned char byte);

}  // namespace vorna::console
