/*
 * Raises one error with fixed parameter names, so callers pass only their four values; being
 * noreturn, it never hands control back.
 */
#include "UnableToDo.h"

#include "core/XError.h"

namespace qelsim::engine {

void RaiseUnableToDo(const char* className, const char* methodName, const char* action,
                     int32_t value) {
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", className)
         .AddParam("str methodName", methodName)
         .AddParam("str preventedAction", action)
         .AddParam("int32 unableValue", value);
}

}  // namespace qelsim::engine
