#include "platform/file_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <utility>

namespace vorna::platform {
namespace {

constexpr std::array<std::pair<int, HostStatus>, 14> kErrnoStatus{{
    {ENOENT, HostStatus::not_found},
    {ENOTDIR, HostStatus::no_directory},
    {EACCES, HostStatus::access_denied},
    {EPERM, HostStatus::access_denied},
    {EISDIR, HostStatus::access_denied},
    {EAGAIN, HostStatus::lock_violation},
    {ETXTBSY, HostStatus::lock_violation},
    {EROFS, HostStatus::read_only_fs},
    {ENOSPC, HostStatus::disk_full},
    {EDQUOT, HostStatus::disk_full},
    {EIO, HostStatus::device_error},
    {ENAMETOOLONG, HostStatus::name_too_long},
    {EMFILE, HostStatus::no_handle},
    {ENFILE, HostStatus::no_handle},
}};

HostStatus status_of(int error) {
  for (const auto& [number, status] : kErrnoStatus)
    if (number == error) return status;
  return HostStatus::other;
}

char ascii_upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

bool same_without_case(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

// The entry of `directory` that matches `part` without regard to case.
std::optional<std::string> find_without_case(const std::string& directory,
                                             const std::string& part) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.empty() ? "/" : directory.c_str()),
                                          closedir);
  if (!dir) return std::nullopt;
  while (const dirent* entry = readdir(dir.get()))
    if (same_without_case(part, entry->d_name)) return std::string(entry->d_name);
  return std::nullopt;
}

// Another process's lock that conflicts with the access we asked for.
bool held_by_other(int fd, bool for_writing) {
  struct flock lock {};
  lock.l_type = for_writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;  // no lock support: nothing holds it
  return lock.l_type != F_UNLCK;
}

// The checks every open makes on a fresh descriptor.
HostStatus accept_open(int fd, bool for_writing, HostHandle& handle) {
  struct stat st {};
  HostStatus status = HostStatus::ok;
  if (fstat(fd, &st) != 0)
    status = status_of(errno);
  else if (S_ISDIR(st.st_mode))
    status = HostStatus::access_denied;
  else if (held_by_other(fd, for_writing))
    status = HostStatus::lock_violation;
  if (status != HostStatus::ok) {
    ::close(fd);
    return status;
  }
  handle = fd;
  return HostStatus::ok;
}

HostStatus open_with(const std::string& path, int flags, bool for_writing, HostHandle& handle) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return status_of(errno);
  return accept_open(fd, for_writing, handle);
}

// `directory` + "/" + `part`, built by appending (gcc 12 misreads the
// operator+ chain as an overlapping copy).
std::string joined(const std::string& directory, const std::string& part) {
  std::string path;
  path.reserve(directory.size() + 1 + part.size());
  path.append(directory).append(1, '/').append(part);
  return path;
}

}  // namespace

std::vector<std::string> split_host_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

PosixFileHost::PosixFileHost() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) != nullptr)
    cwd_ = split_host_path(std::string(buffer.c_str()));
}

PosixFileHost::PosixFileHost(const std::string& working_directory)
    : cwd_(split_host_path(working_directory)) {}

HostStatus PosixFileHost::locate(const std::vector<std::string>& parts, std::string& path) {
  path.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string candidate = joined(path, parts[i]);
    struct stat st {};
    if (stat(candidate.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        path = candidate;
        return status_of(errno);
      }
      auto found = find_without_case(path, parts[i]);
      if (!found) {
        if (!last) return HostStatus::no_directory;
        path += "/";
        for (char ch : parts[i]) path += ascii_upper(ch);
        return HostStatus::not_found;
      }
      candidate = joined(path, *found);
      if (stat(candidate.c_str(), &st) != 0 && !last) return HostStatus::no_directory;
    }
    if (!last && !S_ISDIR(st.st_mode)) return HostStatus::no_directory;
    path = std::move(candidate);
  }
  if (path.empty()) path.push_back('/');
  return HostStatus::ok;
}

HostStatus PosixFileHost::open_read(const std::string& path, HostHandle& handle) {
  return open_with(path, O_RDONLY, false, handle);
}

HostStatus PosixFileHost::open_read_write(const std::string& path, HostHandle& handle) {
  return open_with(path, O_RDWR, true, handle);
}

HostStatus PosixFileHost::create(const std::string& path, HostHandle& handle) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return HostStatus::exists;
    // No room for the data here means no room for the new entry.
    if (error == ENOSPC || error == EDQUOT) return HostStatus::directory_full;
    return status_of(error);
  }
  return accept_open(fd, true, handle);
}

HostStatus PosixFileHost::remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? HostStatus::ok : status_of(errno);
}

HostStatus PosixFileHost::read_at(HostHandle handle, std::int64_t offset, char* buffer,
                                  std::size_t size, std::size_t& got) {
  got = 0;
  ssize_t n;
  do {
    n = ::pread(handle, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return status_of(errno);
  got = static_cast<std::size_t>(n);
  return HostStatus::ok;
}

HostStatus PosixFileHost::write_at(HostHandle handle, std::int64_t offset, const char* data,
                                   std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    ssize_t n = ::pwrite(handle, data + written, size - written,
                         static_cast<off_t>(offset) + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status_of(errno);
    if (n == 0) return HostStatus::disk_full;
    written += static_cast<std::size_t>(n);
  }
  return HostStatus::ok;
}

HostStatus PosixFileHost::size(HostHandle handle, std::int64_t& bytes) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return status_of(errno);
  bytes = st.st_size;
  return HostStatus::ok;
}

HostStatus PosixFileHost::truncate(HostHandle handle, std::int64_t length) {
  return ::ftruncate(handle, static_cast<off_t>(length)) == 0 ? HostStatus::ok : status_of(errno);
}

HostStatus PosixFileHost::sync(HostHandle handle) {
  if (::fsync(handle) == 0) return HostStatus::ok;
  // Devices and pipes cannot be synced; there is nothing to commit.
  if (errno == EINVAL || errno == EROFS) return HostStatus::ok;
  return status_of(errno);
}

HostStatus PosixFileHost::close(HostHandle handle) {
  // Linux frees the descriptor even when close is interrupted.
  if (::close(handle) == 0 || errno == EINTR) return HostStatus::ok;
  return status_of(errno);
}

}  // namespace vorna::platform
