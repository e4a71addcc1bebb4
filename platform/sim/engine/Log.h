#pragma once

// The engine call log, written by the stand-in as calls reach it.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdarg>
#include <string>

namespace qelsim::engine {

// printf-style; the entry is "Name(arguments)".
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qelsim::engine
