#pragma once

// How this module's code meets the component framework's result codes: a
// failing call inside raises its code, or a logic error naming the call.
// (Component methods answer codes through QEL_GUARD_RESULT,
// base/ErrorBoundary.h.)

#include <stdexcept>
#include <string>

#include "nux/NUXResult.h"

// Raises a failure code (negative) as an int32_t.
inline void NUXThrowIfFailed(int32_t result) {
    if (NUXFAILED(result)) throw int32_t(result);
}

// A failed framework call: "NUX call failed: " and the call's expression.
class NUXCallError : public std::logic_error {
public:
    NUXCallError(const char* expression, int32_t result)
        : std::logic_error(std::string("NUX call failed: ") + expression), m_result(result) {}
    int32_t Result() const noexcept { return m_result; }

private:
    int32_t m_result;
};

#define NUX_CALL(expression)                                                            \
    do {                                                                                \
        int32_t nuxCallResult_ = (expression);                                          \
        if (NUXFAILED(nuxCallResult_)) throw NUXCallError(#expression, nuxCallResult_); \
    } while (0)
