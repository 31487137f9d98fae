#include "flow/settings_hint.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/dos_names.h"
#include "console/errors.h"
#include "console/host_file_names.h"

namespace vorna::flow {
namespace {

using platform::HostStatus;

constexpr std::string_view kSettingsFile = "vorna.cfg";
constexpr char kCtrlZ = 0x1A;
// Two settings lines fit many times over; more is never read for them.
constexpr std::size_t kLookedAt = 4096;

constexpr std::array<std::pair<HostStatus, std::string_view>, 4> kReasons{{
    {HostStatus::access_denied, "permission denied"},
    {HostStatus::lock_violation, "another program holds a lock on it"},
    {HostStatus::device_error, "an input/output error"},
    {HostStatus::no_handle, "no file descriptor is free"},
}};

std::optional<std::string> cannot_read(const std::string& name, HostStatus status) {
  for (const auto& [known, reason] : kReasons)
    if (known == status) return name + " cannot be read: " + std::string(reason);
  return std::nullopt;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file's data as the settings reader meets it: up to a Ctrl-Z.
HostStatus read_data(platform::FileHost& files, const std::string& path, std::string& data) {
  platform::HostHandle handle = -1;
  HostStatus status = files.open_read(path, handle);
  if (status != HostStatus::ok) return status;
  data.resize(kLookedAt);
  std::size_t total = 0;
  std::size_t got = 1;
  while (status == HostStatus::ok && got != 0 && total < data.size()) {
    status =
        files.read_at(handle, std::int64_t(total), data.data() + total, data.size() - total, got);
    total += got;
  }
  files.close(handle);
  data.resize(std::min(total, data.find(kCtrlZ)));
  return status;
}

// A name below it can be looked up only when it is a directory.
bool is_directory(platform::FileHost& files, std::vector<std::string> parts) {
  parts.emplace_back(".");
  std::string path;
  return files.locate(parts, path) == HostStatus::ok;
}

std::optional<std::string> hint_from_data(const std::string& name, const std::string& data,
                                          int error_number) {
  const bool has_lf = data.find('\n') != std::string::npos;
  const bool has_cr = data.find('\r') != std::string::npos;
  if (has_lf && !has_cr)
    return name + " has Unix line ends (LF); vorna reads DOS lines (CR LF). Convert it with: " +
           "sed -i 's/$/\\r/' " + name;
  if (error_number == console::kInputPastEnd)
    return name + " holds one line; a second one, the pause switch (Y or N), must follow";
  return std::nullopt;
}

// The cause as far as the file itself tells it; nothing when it does not.
std::optional<std::string> cause_in_file(console::Console& console, int error_number) {
  auto& files = console.host.files;
  console::DosName dos_name;
  if (console::resolve_dos_name(kSettingsFile, files.current_directory(), dos_name) != 0)
    return std::nullopt;
  std::string path;
  HostStatus status = files.locate(dos_name.parts, path);
  if (status == HostStatus::not_found)
    return std::string(kSettingsFile) + " was not found in " +
           console::host_working_directory(console);
  const std::string name = base_name(path);
  if (status != HostStatus::ok) return cannot_read(name, status);

  std::string data;
  status = read_data(files, path, data);
  if (status == HostStatus::access_denied && is_directory(files, dos_name.parts))
    return name + " is a directory; vorna reads its settings from a file of that name";
  if (status != HostStatus::ok) return cannot_read(name, status);
  return hint_from_data(name, data, error_number);
}

}  // namespace

std::string settings_hint(console::Console& console, int error_number) {
  if (auto cause = cause_in_file(console, error_number)) return std::move(*cause);
  std::string note = std::string(kSettingsFile) + " cannot be read";
  if (error_number != 0) note += ": " + std::string(console::error_message(error_number));
  return note;
}

}  // namespace vorna::flow
