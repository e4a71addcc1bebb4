#pragma once

// The engine call log, written by the stand-in as calls reach it.

#include <cstdarg>
#include <string>

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

namespace qelsim::engine {

// printf-style; the entry is "Name(arguments)".
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qelsim::engine
