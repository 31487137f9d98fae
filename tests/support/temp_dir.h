// A fresh directory per test, removed with everything in it afterwards, and
// byte-exact file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vorna::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` relative to the directory.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // The file `name` in the directory, byte for byte.
  void write(const std::string& name, std::string_view bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

}  // namespace vorna::testing
