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

// By error number, so that it holds whichever code path raised it; a
// number not listed is an I/O error.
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

// "NODES/NODE2.RA: Disk full; the message was not sent", and for a failure
// of VORNA.DAT the node file it was for.
std::string failure_note(Console& console, const std::string& failed_file,
                         const std::string& node_file, int error_number) {
  std::string note = host_file_name(console, failed_file) + ": " +
                     failure_words(error_number, append_refusal(console)) +
                     "; the message was not sent";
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
  try {
    nodemsg::write_node_message(console, settings, lines, node, &failed_file);
    return kExitOk;
  } catch (const ProgramError& error) {
    abandon_all_channels(console);
    const std::string node_file = nodemsg::node_file_name(settings, node);
    add_after_note(console, failure_note(console, failed_file.empty() ? node_file : failed_file,
                                         node_file, error.number));
    return exit_status_for_error(error.number);
  } catch (const ProgramEnded&) {
    // An ending signal, at a wait before the node file was written to.
    abandon_all_channels(console);
    return ended_by_signal(console, settings, node);
  }
}

}  // namespace

int exit_status_for_error(int number) {
  for (const auto& [error, status] : kStatusOfError)
    if (error == number) return status;
  return kExitIoError;
}

int send_from_script(Console& console, const ScriptedSend& send) {
  nodemsg::MessageLines lines;
  if (auto refusal = message_from_text(send.text, lines)) {
    add_after_note(console, send.source + ": " + describe(*refusal) + "; nothing was sent");
    return kExitDataError;
  }
  nodemsg::Settings settings;
  if (!load_settings(console, settings)) return kExitConfig;  // its note says why
  abandon_all_channels(console);                              // a vorna.cfg without data stays open

  int status = kExitOk;
  for (int node : send.nodes) {
    int sent = send_to_node(console, settings, lines, node);
    if (status == kExitOk) status = sent;
  }
  return status;
}

}  // namespace vorna::flow
