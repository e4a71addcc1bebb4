#pragma once

// How this module's code meets the component framework's result codes:
// a failing call inside raises (its code, or a logic error naming the call),
// and a component method returns a code and lets no exception out.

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

// Runs a component method's body: a raised result code is returned as it is,
// anything else raised becomes NUX_E_UNEXPECTED.
template <class Body>
int32_t NUXCallGuard(Body&& body) noexcept {
    try {
        return body();
    } catch (int32_t result) {
        return result;
    } catch (...) {
        return NUX_E_UNEXPECTED;
    }
}
