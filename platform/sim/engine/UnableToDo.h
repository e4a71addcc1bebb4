#pragma once

// The engine's refusal of a call it cannot carry out.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

namespace qelsim::engine {

// Raises the XError "CORE_UNABLE_TO_DO" with its "str className",
// "str methodName", "str preventedAction" and "int32 unableValue".
[[noreturn]] void RaiseUnableToDo(const char* className, const char* methodName, const char* action,
                                  int32_t value);

}  // namespace qelsim::engine
