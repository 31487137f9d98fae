/*
 * Checks the way from a DOS file name to a file on the host, in its two steps. resolve_dos_name
 * turns a name and a current directory into an upper-case full name and a list of parts in the
 * case they were written, or answers an error number. Its tests pass the directory in as a list
 * and create no files. PosixFileHost::locate then takes such a list from the root down and finds
 * the real path, which the last test tries on a temporary directory.
 */
#include "console/dos_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_host.h"
#include "support/temp_dir.h"
#include "support/test_console.h"

namespace vorna {
namespace {

using console::DosName;
using console::resolve_dos_name;
using platform::HostStatus;

// Two levels deep, so "..\..\..\x" climbs one step too far and is refused. The mixed case shows
// that full names are upper-cased while parts are not.
const std::vector<std::string> kHome = {"home", "Bbs"};

struct NameCase {
  std::string name;
  int error;
  std::string full_name;  // when resolved
  std::vector<std::string> parts;
};

// Either slash separates parts, and "C:" without a slash after it still starts from the current
// directory. Upper-casing leaves the byte 0x82 as it is.
TEST(DosNames, ResolvesOrRefusesEachName) {
  // One part of 120 letters resolves, so the limit is on the full name and not on each part.
  const std::string long_part(120, 'a');  // "C:\" + 120 + "\" + 5 = 129 bytes
  const NameCase cases[] = {
      {"vorna.cfg", 0, "C:\\HOME\\BBS\\VORNA.CFG", {"home", "Bbs", "vorna.cfg"}},
      {"\\RA\\Nodes\\NODE1.RA", 0, "C:\\RA\\NODES\\NODE1.RA", {"RA", "Nodes", "NODE1.RA"}},
      {"/ra/nodes/node1.ra", 0, "C:\\RA\\NODES\\NODE1.RA", {"ra", "nodes", "node1.ra"}},
      {"c:\\ra/x", 0, "C:\\RA\\X", {"ra", "x"}},
      {"C:ra\\x", 0, "C:\\HOME\\BBS\\RA\\X", {"home", "Bbs", "ra", "x"}},
      {"\\RA\\\\NODE1.RA", 0, "C:\\RA\\NODE1.RA", {"RA", "NODE1.RA"}},
      {"..\\other\\.\\f", 0, "C:\\HOME\\OTHER\\F", {"home", "other", "f"}},
      {"\\NODE1.RA", 0, "C:\\NODE1.RA", {"NODE1.RA"}},
      {"\\", 0, "C:\\", {}},
      {"caf\x82", 0, "C:\\HOME\\BBS\\CAF\x82", {"home", "Bbs", "caf\x82"}},
      {"\\" + long_part + "\\ab.cd",
       0,
       "C:\\" + std::string(120, 'A') + "\\AB.CD",
       {long_part, "ab.cd"}},
      {"\\" + long_part + "\\abc.de", 64, "", {}},  // 130 bytes
      {"\\..\\x", 76, "", {}},
      {"..\\..\\..\\x", 76, "", {}},
      {"D:\\x", 68, "", {}},
      {"a:x", 68, "", {}},
      {"1:x", 68, "", {}},
      {"::x", 68, "", {}},
      {"*.cfg", 64, "", {}},
      {"a?b", 64, "", {}},
      {"a\x01"
       "b",
       64,
       "",
       {}},
      {"a\tb", 64, "", {}},
      {std::string("a\0b", 3), 64, "", {}},
      {"lpt1:", 64, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DosName resolved;
    EXPECT_EQ(resolve_dos_name(c.name, kHome, resolved), c.error);
    // After a refusal the contents of `resolved` are not checked, so callers should not count on
    // them.
    if (c.error == 0) {
      EXPECT_EQ(resolved.full_name, c.full_name);
      EXPECT_EQ(resolved.parts, c.parts);
    }
  }
}

// A Linux working directory may be far deeper than a DOS one: names below
// it count only what they add, names that leave it count whole.
TEST(DosNames, ADeepWorkingDirectoryDoesNotCountTowardsTheLimit) {
  // As a full name this directory alone takes 3 + 3 * 60 + 2 = 185 bytes, already past the 129
  // allowed.
  const std::vector<std::string> deep(3, std::string(60, 'd'));
  const std::string added(120, 'a');  // "C:\" + 120 + "\" + 5 = 129 bytes
  struct Case {
    std::string name;
    int error;
  };
  // The ".." row adds only 70 letters but leaves the directory, so it counts whole: 3 + 60 + 1 +
  // 60 + 1 + 70 = 195 bytes, refused.
  for (const auto& [name, error] :
       {Case{"vorna.cfg", 0}, Case{"NODES\\NODE1.RA", 0}, Case{added + "\\ab.cd", 0},
        Case{added + "\\abc.de", 64}, Case{"..\\" + std::string(70, 'x'), 64}, Case{"\\x", 0}}) {
    DosName resolved;
    EXPECT_EQ(resolve_dos_name(name, deep, resolved), error) << name;
  }
}

TEST(DosNames, RefusesEveryReservedByte) {
  // Each byte stands between two plain letters, so it alone can cause the refusal.
  for (char ch : std::string("\"+,;=[]|<>")) {
    DosName resolved;
    EXPECT_EQ(resolve_dos_name(std::string("a") + ch + "b", kHome, resolved), 64) << ch;
  }
}

// Without a current directory only a name that starts at the root can resolve.
TEST(DosNames, RelativeNameNeedsAKnownCurrentDirectory) {
  DosName resolved;
  EXPECT_EQ(resolve_dos_name("vorna.cfg", std::nullopt, resolved), 76);
  EXPECT_EQ(resolve_dos_name("\\ra\\x", std::nullopt, resolved), 0);
}

// The host side: each part as written, else without regard to case.
TEST(HostLookup, FindsPartsWhateverTheirCase) {
  testing::TempDir dir;
  ::mkdir((dir / "Nodes").c_str(), 0777);
  testing::write_file(dir / "Nodes/Node1.Ra", "x");
  testing::write_file(dir / "plain", "x");
  platform::PosixFileHost host(testing::kTestWaits);
  // locate wants the whole path from the root, so the rows give only the tail below the temporary
  // directory.
  auto base = platform::split_host_path(dir.path());
  auto with = [&](std::vector<std::string> tail) {
    auto parts = base;
    parts.insert(parts.end(), tail.begin(), tail.end());
    return parts;
  };

  struct {
    std::vector<std::string> tail;
    // A missing last part is not_found; a missing earlier part, or a plain file in its place, is
    // no_directory.
    HostStatus status;
    // For not_found the path is still answered: the directory in its real case, the last part in
    // upper case. Empty here means the path is not checked.
    std::string path;
  } const cases[] = {
      {{"Nodes", "Node1.Ra"}, HostStatus::ok, dir / "Nodes/Node1.Ra"},
      {{"NODES", "NODE1.RA"}, HostStatus::ok, dir / "Nodes/Node1.Ra"},
      {{"nodes", "node2.ra"}, HostStatus::not_found, dir / "Nodes/NODE2.RA"},
      {{"missing", "NODE1.RA"}, HostStatus::no_directory, ""},
      {{"plain", "NODE1.RA"}, HostStatus::no_directory, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail.front() + "/" + c.tail.back());
    std::string path;
    EXPECT_EQ(host.locate(with(c.tail), path), c.status);
    if (!c.path.empty()) {
      EXPECT_EQ(path, c.path);
    }
  }
}

}  // namespace
}  // namespace vorna
