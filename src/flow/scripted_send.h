// A send from a script (vorna --send): the message comes as text, goes to
// each node named through the same writer as a send from the menu, and the
// outcome is an exit status and a line on stderr per failure. Nothing is
// drawn and nothing goes to standard output.
#pragma once

#include <string>
#include <vector>

namespace vorna::console {
struct Console;
struct ProgramError;
}  // namespace vorna::console

namespace vorna::flow {

struct ScriptedSend {
  std::vector<int> nodes;  // 1 to 3, in the order to send
  std::string source;      // where the text came from, as the user named it
  std::string text;        // in the locale's character set
};

// Checks the message, reads vorna.cfg and sends to every node, one after
// the other, whatever failed for the one before. The lines for stderr go
// to the console's notes; gives the exit status (flow/exit_status.h).
int send_from_script(console::Console& console, const ScriptedSend& send);

// The exit status a failed send to a node gives: by the host's cause
// where the error has one, else by its number.
int exit_status_for_error(const console::ProgramError& error);

}  // namespace vorna::flow
