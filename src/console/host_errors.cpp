/*
 * Turns a host status into an error number and a cause by searching small constant tables from the
 * top. Each kind of file operation has its own number table, so one status can give different
 * numbers: a full disk is 67 when opening for append but 61 when writing. The cause comes from a
 * single table shared by all operations; raise_host_error takes a number already chosen, adds that
 * cause and throws both.
 */
#include "console/host_errors.h"

#include <array>
#include <utility>

#include "console/errors.h"

namespace vorna::console {
namespace {

using platform::HostStatus;

// The size in a table's type must match its rows: a larger size would leave a zero-filled last
// row, and the fallback in error_for would return 0.
struct StatusError {
  HostStatus status;
  int number;
};

// A status not listed gives the last row's number.
constexpr std::array<StatusError, 7> kInputOpenErrors{{
    {HostStatus::no_directory, kPathNotFound},
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::access_denied, kPathFileAccessError},
    {HostStatus::directory, kPathFileAccessError},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::name_too_long, kBadFileName},
    {HostStatus::other, kFileNotFound},
}};

// A full directory and a full disk share 67 here; only the cause from kCauses keeps them apart.
constexpr std::array<StatusError, 8> kAppendOpenErrors{{
    {HostStatus::no_directory, kPathNotFound},
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::read_only_fs, kPermissionDenied},
    {HostStatus::directory_full, kTooManyFiles},
    {HostStatus::disk_full, kTooManyFiles},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::name_too_long, kBadFileName},
    {HostStatus::other, kPathFileAccessError},
}};

// Only this table lists not_ready, as 24; for an input open the same status falls through to 53.
constexpr std::array<StatusError, 4> kReadErrors{{
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::not_ready, kDeviceTimeout},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::other, kPathFileAccessError},
}};

constexpr std::array<StatusError, 5> kWriteErrors{{
    {HostStatus::disk_full, kDiskFull},
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::read_only_fs, kPermissionDenied},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::other, kPathFileAccessError},
}};

constexpr std::array<std::pair<HostStatus, HostCause>, 12> kCauses{{
    {HostStatus::lock_violation, HostCause::locked},
    {HostStatus::read_only_fs, HostCause::read_only},
    {HostStatus::no_directory, HostCause::no_directory},
    {HostStatus::access_denied, HostCause::no_permission},
    {HostStatus::directory, HostCause::no_permission},
    {HostStatus::symbolic_link, HostCause::no_permission},
    {HostStatus::directory_full, HostCause::no_room},
    {HostStatus::disk_full, HostCause::disk_full},
    {HostStatus::device_error, HostCause::device_error},
    {HostStatus::not_ready, HostCause::no_data},
    {HostStatus::name_too_long, HostCause::name_too_long},
    {HostStatus::no_handle, HostCause::too_many_open},
}};

template <std::size_t N>
int error_for(const std::array<StatusError, N>& table, HostStatus status) {
  // The first match wins, so a status must not be listed twice in a table.
  for (const auto& row : table)
    if (row.status == status) return row.number;
  // An input open that meets symbolic_link ends here and gives 53.
  return table.back().number;
}

}  // namespace

HostCause cause_of(HostStatus status) {
  for (const auto& [known, cause] : kCauses)
    if (known == status) return cause;
  return HostCause::unknown;
}

void raise_host_error(int number, HostStatus status, std::source_location where) {
  throw ProgramError{number, where, cause_of(status)};
}

int input_open_error(HostStatus status) { return error_for(kInputOpenErrors, status); }
int append_open_error(HostStatus status) { return error_for(kAppendOpenErrors, status); }
int read_error(HostStatus status) { return error_for(kReadErrors, status); }
int write_error(HostStatus status) { return error_for(kWriteErrors, status); }

}  // namespace vorna::console
