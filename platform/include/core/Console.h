#pragma once

// The engine's developer console: printed lines and console commands.

#include <functional>
#include <string>
#include <vector>

// Prints on the console. Callers pass "%s" and the text (a text is never used
// as a format), the text carrying its own "\n".
void dprintf1(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The words typed after a command's name.
using ConsoleArgs = std::vector<std::string>;
using ConsoleCommandHandler = std::function<void(const ConsoleArgs& args)>;

// Registers a console command. `argDescription` lists the typed arguments,
// comma separated ("str option", "Boolean overrideStavroQual, uint32
// stavroQual, Boolean sceneDetection"; empty: none). A later definition of the
// same name replaces the earlier one. False for a null name or handler.
bool AddCommandDef(const char* name, const char* argDescription, ConsoleCommandHandler handler,
                   const char* help);
