#pragma once

// Test control of the engine console: printed texts, registered commands and
// a way to type a command line.

#include "StandIn.h"  // a stand-in header: not for module code

#include <string>
#include <vector>

namespace qelsim {

// The text of each dprintf1 call since the last reset, in order.
std::vector<std::string> ConsolePrints();
// All of it, concatenated.
std::string ConsoleText();

struct ConsoleCommandDef {
    std::string name;
    std::string argDescription;
    std::string help;
};
// The AddCommandDef calls since the last reset, in order. The commands
// themselves stay defined for the life of the process, as on the host.
std::vector<ConsoleCommandDef> ConsoleRegistrations();

// Runs a command line ("MpegExportOptions verbose"): the first word names the
// command, the others (split at white space) are its arguments. False, with a
// console line saying why, when the command is unknown or the number of
// arguments differs from its description.
bool RunConsoleCommand(const std::string& line);

// Whether console prints outside tests also go to standard error, as the
// engine's console window shows them (on at start). A host that draws on the
// terminal itself turns it off.
void SetConsoleEcho(bool echo);

}  // namespace qelsim
