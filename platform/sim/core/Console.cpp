/*
 * Keeps a record of console output and a table of commands that can be run from a line of text.
 * Output goes through Print, which echoes it to stderr outside tests and stores it for
 * ConsolePrints and ConsoleText. AddCommandDef fills the table that RunConsoleCommand searches,
 * and g_commandsMutex guards that table.
 */
#include "core/Console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "qelsim/Console.h"

#include "sim/Recorder.h"

namespace {

qelsim::detail::Recorder<std::string> g_prints;
qelsim::detail::Recorder<qelsim::ConsoleCommandDef> g_registrations;
std::atomic<bool> g_echo{true};

struct Command {
    std::string argDescription;
    ConsoleCommandHandler handler;
};

// The host's command table lives as long as the process: the module registers
// its commands once, so a reset between tests must not drop them.
std::mutex g_commandsMutex;
// Callers must hold g_commandsMutex while they use the returned reference.
std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

void Print(std::string text) {
    // The echo comes first because the next line moves the text away.
    if (!qelsim::InTest() && g_echo.load()) std::fputs(text.c_str(), stderr);
    g_prints.Add(std::move(text));
}

// Counts commas, not words: "name, value" gives 2, and a blank description gives 0.
size_t CountArguments(const std::string& description) {
    if (description.find_first_not_of(" \t") == std::string::npos) return 0;
    size_t n = 1;
    for (char c : description) n += c == ',';
    return n;
}

}  // namespace

void dprintf1(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    va_list sizing;
    va_copy(sizing, args);
    // The first pass only measures, and it uses up its va_list, hence the copy. For "abc" it
    // returns 3; the buffer gets 4 for the terminator and is then cut back to 3. An empty or
    // failed format still records an empty print.
    int size = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (size > 0) {
        text.resize(size_t(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(size_t(size));
    }
    va_end(args);
    Print(std::move(text));
}

// Defining a name again replaces its handler, but both definitions stay in the registrations.
bool AddCommandDef(const char* name, const char* argDescription, ConsoleCommandHandler handler,
                   const char* help) {
    if (!name || !*name || !handler) return false;
    std::string description = argDescription ? argDescription : "";
    g_registrations.Add({name, description, help ? help : ""});
    std::lock_guard lock(g_commandsMutex);
    Commands()[name] = Command{std::move(description), std::move(handler)};
    return true;
}

namespace qelsim {

std::vector<std::string> ConsolePrints() { return g_prints.Snapshot(); }

std::string ConsoleText() {
    std::string text;
    for (const auto& print : g_prints.Snapshot()) text += print;
    return text;
}

std::vector<ConsoleCommandDef> ConsoleRegistrations() { return g_registrations.Snapshot(); }

void SetConsoleEcho(bool echo) { g_echo.store(echo); }

bool RunConsoleCommand(const std::string& line) {
    std::istringstream words(line);
    std::string name;
    // A blank line fails without printing anything.
    if (!(words >> name)) return false;
    ConsoleArgs args;
    for (std::string word; words >> word;) args.push_back(word);

    Command command;
    {
        std::lock_guard lock(g_commandsMutex);
        auto it = Commands().find(name);
        if (it == Commands().end()) {
            Print("Unknown command: " + name + "\n");
            return false;
        }
        // Copied so that the handler stays valid even if the command is redefined while it runs.
        command = it->second;
    }
    if (args.size() != CountArguments(command.argDescription)) {
        Print("Usage: " + name + " " + command.argDescription + "\n");
        return false;
    }
    // Outside the lock: a handler may print or define commands.
    command.handler(args);
    return true;
}

}  // namespace qelsim
