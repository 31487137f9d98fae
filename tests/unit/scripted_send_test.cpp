// A scripted send's status and its line on stderr for each cause the host
// gives: the status tells a script whether trying again can help (75 only
// for a lock), the line tells the user what the PC's number stood for.
#include "flow/scripted_send.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_scene.h"

namespace vorna::flow {
namespace {

using platform::HostStatus;
using testing::HostCall;

class ScriptedSendTest : public ::testing::Test, public testing::FileScene {};

TEST_F(ScriptedSendTest, EachHostCauseGivesItsStatusAndWords) {
  const std::string not_sent = "; the message was not sent";
  const struct {
    const char* label;
    HostCall call;
    int nth;
    HostStatus status;
    int exit_status;
    std::string note;
  } cases[] = {
      {"a lock held past the wait", HostCall::lock, 1, HostStatus::lock_violation, 75,
       "NODES/NODE1.RA: Permission denied (another program holds the file's lock)" + not_sent},
      {"a read-only file system", HostCall::open_read_write, 1, HostStatus::read_only_fs, 73,
       "NODES/NODE1.RA: Permission denied (the file system is read-only)" + not_sent},
      {"no permission", HostCall::open_read_write, 1, HostStatus::access_denied, 77,
       "NODES/NODE1.RA: Path/File access error (no permission, or not a plain file)" + not_sent},
      {"too many open files", HostCall::open_read_write, 1, HostStatus::no_handle, 71,
       "NODES/NODE1.RA: Path/File access error (too many open files)" + not_sent},
      {"an I/O error", HostCall::open_read_write, 1, HostStatus::device_error, 74,
       "NODES/NODE1.RA: Device I/O error" + not_sent},
      {"a full disk", HostCall::append, 1, HostStatus::disk_full, 74,
       "NODES/NODE1.RA: Disk full" + not_sent},
      {"the directory missing", HostCall::locate, 2, HostStatus::no_directory, 73,
       "NODES/NODE1.RA: Path not found" + not_sent},
      {"a name too long", HostCall::open_read_write, 1, HostStatus::name_too_long, 73,
       "NODES/NODE1.RA: Bad file name" + not_sent},
      // vorna.cfg is a configuration to fix, unless the host is to blame.
      {"vorna.cfg refused", HostCall::open_read, 1, HostStatus::access_denied, 78,
       "vorna.cfg cannot be read: permission denied"},
      {"vorna.cfg with no descriptor left", HostCall::open_read, 1, HostStatus::no_handle, 71,
       "vorna.cfg cannot be read: too many open files"},
      {"vorna.cfg locked", HostCall::open_read, 1, HostStatus::lock_violation, 75,
       "vorna.cfg cannot be read: another program holds a lock on it"},
  };
  std::filesystem::create_directory(dir.path() / "NODES");
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    dir.write("vorna.cfg", "NODES\r\nN\r\n");
    dir.write("NODES/NODE1.RA", "old\r\n");
    c.after_notes.clear();
    host.fail(row.call, row.status, host.calls(row.call) + row.nth);
    EXPECT_EQ(send_from_script(c, {{1}, "-", "Hello\n"}), row.exit_status);
    EXPECT_EQ(c.after_notes, std::vector<std::string>{row.note});
    EXPECT_EQ(dir.read("NODES/NODE1.RA"), "old\r\n");
  }
}

// Where the host gave no cause, the program's own rules decide by number.
TEST_F(ScriptedSendTest, AnErrorOfTheProgramsOwnRulesGivesItsNumbersStatus) {
  dir.write("vorna.cfg", "E:\\NODES\r\nN\r\n");
  EXPECT_EQ(send_from_script(c, {{1}, "-", "Hello\n"}), 73);
  EXPECT_EQ(c.after_notes,
            std::vector<std::string>{
                "E:\\NODES\\NODE1.RA: Device unavailable; the message was not sent"});
}

}  // namespace
}  // namespace vorna::flow
