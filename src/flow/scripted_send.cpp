#include "flow/scripted_send.h"

#include <array>
#include <utility>

#include "console/after_notes.h"
#include "console/errors.h"
#include "console/host_file_names.h"
#include "console/text_channel.h"
#include "flow/exit_status.h"
#include "flow/failure_words.h"
#include "flow/message_text.h"
#include "flow/settings.h"
#include "nodemsg/message_records.h"
#include "nodemsg/node_message.h"

namespace vorna::flow {
namespace {

using namespace console;

// By the host's cause where there is one: the PC number says a held lock
// and a read-only file system alike, and only a lock is worth a retry.
constexpr std::array<std::pair<HostCause, int>, 10> kStatusOfCause{{
    {HostCause::locked, kExitTempFail},
    {HostCause::read_only, kExitCannotCreate},
    {HostCause::no_directory, kExitCannotCreate},
    {HostCause::no_room, kExitCannotCreate},
    {HostCause::name_too_long, kExitCannotCreate},
    {HostCause::no_permission, kExitNoPermission},
    {HostCause::disk_full, kExitIoError},
    {HostCause::device_error, kExitIoError},
    {HostCause::no_data, kExitIoError},
    {HostCause::too_many_open, kExitOsError},
}};

// By number where the host gave no cause: the program's own rules (a bad
// name, a drive other than C:, VORNA.DAT empty), and any error raised
// without one. A number not listed is an I/O error.
constexpr std::array<std::pair<int, int>, 14> kStatusOfError{{
    {kPathNotFound, kExitCannotCreate},
    {kTooManyFiles, kExitCannotCreate},
    {kBadFileName, kExitCannotCreate},
    {kDeviceUnavailable, kExitCannotCreate},
    {kDiskFull, kExitIoError},
    {kDeviceIoError, kExitIoError},
    {kDeviceTimeout, kExitIoError},
    {kDeviceFault, kExitIoError},
    {kDiskNotReady, kExitIoError},
    {kDiskMediaError, kExitIoError},
    // A sharing or lock violation: another program held the file past the wait.
    {kPermissionDenied, kExitTempFail},
    {kPathFileAccessError, kExitNoPermission},
    // VORNA.DAT, which vorna.cfg asks for, missing or empty.
    {kFileNotFound, kExitConfig},
    {kInputPastEnd, kExitConfig},
}};

// vorna.cfg unread: a configuration to fix, unless the host said why and
// the why is not the file's.
int settings_status(const Console& console) {
  switch (last_input_look(console).refusal) {
    case InputRefusal::locked:
      return kExitTempFail;
    case InputRefusal::no_handle:
      return kExitOsError;
    case InputRefusal::device_error:
      return kExitIoError;
    default:
      return kExitConfig;
  }
}

// "NODES/NODE2.RA: Disk full; the message was not sent", and for a failure
// of VORNA.DAT the node file it was for.
std::string failure_note(Console& console, const std::string& failed_file,
                         const std::string& node_file, const ProgramError& error) {
  std::string note = host_file_name(console, failed_file) + ": " +
                     failure_words(error, append_refusal(console)) + "; the message was not sent";
  if (failed_file != node_file) note += " to " + host_file_name(console, node_file);
  return note;
}

// The node's message was not sent because an ending signal came.
int ended_by_signal(Console& console, const nodemsg::Settings& settings, int node) {
  add_after_note(console, host_file_name(console, nodemsg::node_file_name(settings, node)) +
                              ": ended by a signal; the message was not sent");
  return kExitTempFail;
}

// One node; the exit status of its send.
int send_to_node(Console& console, const nodemsg::Settings& settings,
                 const nodemsg::MessageLines& lines, int node) {
  std::string failed_file;
  const std::size_t notes_before = after_note_count(console);
  try {
    nodemsg::write_node_message(console, settings, lines, node, &failed_file);
    return kExitOk;
  } catch (const ProgramError& error) {
    abandon_all_channels(console);
    const std::string node_file = nodemsg::node_file_name(settings, node);
    add_after_note(console, failure_note(console, failed_file.empty() ? node_file : failed_file,
                                         node_file, error));
    return exit_status_for_error(error);
  } catch (const ProgramEnded&) {
    // An ending signal, at a wait before the node file was written to: the
    // node's own line says so, in place of what the wait noted.
    abandon_all_channels(console);
    drop_after_notes_from(console, notes_before);
    return ended_by_signal(console, settings, node);
  }
}

}  // namespace

int exit_status_for_error(const ProgramError& error) {
  for (const auto& [cause, status] : kStatusOfCause)
    if (cause == error.cause) return status;
  for (const auto& [number, status] : kStatusOfError)
    if (number == error.number) return status;
  return kExitIoError;
}

int send_from_script(Console& console, const ScriptedSend& send) {
  nodemsg::MessageLines lines;
  if (auto refusal = message_from_text(send.text, lines)) {
    add_after_note(console, send.source + ": " + describe(*refusal) + "; nothing was sent");
    return kExitDataError;
  }
  nodemsg::Settings settings;
  if (!load_settings(console, settings)) return settings_status(console);  // its note says why
  abandon_all_channels(console);  // a vorna.cfg without data stays open

  int status = kExitOk;
  for (int node : send.nodes) {
    int sent = send_to_node(console, settings, lines, node);
    if (status == kExitOk) status = sent;
  }
  return status;
}

}  // namespace vorna::flow
