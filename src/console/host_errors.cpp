/*
 * Maps a host status to an error number by searching the table for the kind of call that failed.
 * The same status can give different numbers: disk_full is kTooManyFiles when opening for append
 * but kDiskFull when writing. HostStatus::ok has no row and would get a table's fallback number,
 * so success has to be ruled out before asking.
 */
#include "console/host_errors.h"

#include <array>

#include "console/errors.h"

namespace vorna::console {
namespace {

using platform::HostStatus;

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

// access_denied has no row here, so it falls to the last one and gives kPathFileAccessError, as it
// does for input.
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

// The first matching row wins. The catch-all row must stay at the end and no table may be empty,
// because back() is read without a check.
template <std::size_t N>
int error_for(const std::array<StatusError, N>& table, HostStatus status) {
  for (const auto& row : table)
    if (row.status == status) return row.number;
  return table.back().number;
}

}  // namespace

int input_open_error(HostStatus status) { return error_for(kInputOpenErrors, status); }
int append_open_error(HostStatus status) { return error_for(kAppendOpenErrors, status); }
int read_error(HostStatus status) { return error_for(kReadErrors, status); }
int write_error(HostStatus status) { return error_for(kWriteErrors, status); }

}  // namespace vorna::console
