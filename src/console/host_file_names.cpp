/*
 * Finds the host path to show for a DOS file name. The name is resolved into parts against the
 * current directory, and if the host cannot place them all, ever shorter leading runs are tried.
 */
#include "console/host_file_names.h"

#include <vector>

#include "console/console.h"
#include "console/dos_names.h"

namespace vorna::console {
namespace {

using platform::HostStatus;

// A slash is added only where one is missing, so "/" and "BBS" give "/BBS".
std::string joined(std::string path, const std::vector<std::string>& parts, std::size_t from) {
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (!path.ends_with('/')) path += '/';
    path += parts[i];
  }
  return path;
}

}  // namespace

std::string shown_host_path(const std::string& host_path) {
  return host_path.starts_with("./") ? host_path.substr(2) : host_path;
}

std::string host_file_name(Console& console, std::string_view dos_name) {
  auto& files = console.host.files;
  DosName resolved;
  if (resolve_dos_name(dos_name, files.current_directory(), resolved) != 0)
    return std::string(dos_name);
  // Past this point there is at least one part, so size() - 1 below cannot wrap.
  if (resolved.parts.empty()) return "/";
  std::string path;
  HostStatus status = files.locate(resolved.parts, path);
  if (status == HostStatus::ok || status == HostStatus::not_found) return shown_host_path(path);
  // The longest leading part that is there, then the rest as given.
  for (std::size_t found = resolved.parts.size() - 1; found > 0; --found) {
    // If A/B/C was refused and only A is there, found = 2 fails on A/B, then found = 1 locates A
    // and joined adds B and C.
    std::vector<std::string> leading(resolved.parts.begin(),
                                     resolved.parts.begin() + std::ptrdiff_t(found));
    if (files.locate(leading, path) == HostStatus::ok)
      return shown_host_path(joined(path, resolved.parts, found));
  }
  return joined("/", resolved.parts, 0);
}

std::string host_working_directory(const Console& console) {
  auto directory = console.host.files.current_directory();
  if (!directory) return "the working directory";
  return joined("/", *directory, 0);
}

}  // namespace vorna::console
