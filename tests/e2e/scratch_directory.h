// A fresh directory for one run of the program, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vorna::e2e {

// Ties the directory's life to the object's; copying is off because two owners would each remove
// the tree.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorna-e2e-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs the writable string, and it creates the
    // directory for the owner alone.
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void write(const std::filesystem::path& name, std::string_view bytes) const {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program starts.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::filesystem::path& name) const {
    // A missing file reads as empty; exists() tells the two apart.
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::filesystem::path& name) const {
    return std::filesystem::exists(path_ / name);
  }

  // A ready setup: vorna.cfg naming the node directory NODES, no pause code.
  void configure(std::string_view pause_flag = "N") const {
    std::filesystem::create_directory(path_ / "NODES");
    write("vorna.cfg", "NODES\r\n" + std::string(pause_flag) + "\r\n");
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vorna::e2e
