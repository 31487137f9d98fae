#include "flow/run_program.h"

#include <new>
#include <string>

#include "console/after_notes.h"
#include "console/errors.h"
#include "console/host_file_names.h"
#include "console/text_channel.h"
#include "flow/failure_words.h"
#include "flow/message_entry.h"
#include "flow/preview.h"
#include "flow/settings.h"
#include "flow/start_screen.h"
#include "menu/light_bar.h"
#include "nodemsg/message_records.h"
#include "nodemsg/node_message.h"

namespace vorna::flow {
namespace {

void run_phases(console::Console& console, std::string& failed_file) {
  nodemsg::Settings settings;
  nodemsg::MessageLines lines;
  show_start_screen(console);
  if (!load_settings(console, settings)) show_settings_error(console);
  enter_message(console, lines);
  int line_count = show_preview(console, lines);
  menu::run_destination_menu(console, layout_below_preview(line_count), [&](int node) {
    nodemsg::write_node_message(console, settings, lines, node, &failed_file);
  });
}

// The report says the error in the PC's words; this says which file of the
// host it was about, for the Linux user, once the terminal is back.
std::string unsent_note(console::Console& console, const console::ProgramError& error,
                        const std::string& failed_file) {
  std::string note = "the message was not sent: ";
  // Outside a file only the keys can run out.
  if (failed_file.empty() && error.number == console::kInputPastEnd)
    return note + "standard input ended inside a message line";
  if (!failed_file.empty()) note += console::host_file_name(console, failed_file) + ": ";
  return note + failure_words(error, console::append_refusal(console));
}

}  // namespace

void run_program(console::Console& console) {
  std::string failed_file;
  try {
    run_phases(console, failed_file);
  } catch (const console::ProgramError& error) {
    try {
      console::add_after_note(console, unsent_note(console, error, failed_file));
    } catch (const std::bad_alloc&) {
      // The report still comes; only this word for it is lost.
    }
    throw;
  }
}

}  // namespace vorna::flow
