#pragma once

// The catch triple that every boundary of the module uses.
//
// An exported operation or a worker body runs its work through QEL_GUARD and
// keeps the error it answers:
//
//   XError kept = QEL_GUARD([&] { RunExport(); });
//   ... clean-up ...
//   if (!kept.IsEmpty()) xraisexerror(kept);
//
// An XError is kept as it is; a standard exception becomes the XError
// "std::exception" with "str what"; anything else becomes the XError
// kSeriousErrorText. Each is logged as a core event with the file and line
// given (the last two kinds also go to xHandleNonXraiseException).
//
// Component-framework methods, which answer a 32-bit result code and let no
// exception out, use QEL_GUARD_RESULT: a thrown result code (int32_t or
// uint32_t) is answered unchanged, anything else (logged as above) gives
// kBoundaryUnexpected.

#include <cstdint>

#include "core/XError.h"

inline constexpr const char* kStdExceptionCode = "std::exception";
inline constexpr const char* kWhatParam = "str what";
inline constexpr const char* kSeriousErrorText =
    "A serious error has occurred!\nIt is recommended that you restart the application "
    "immediately.";
inline constexpr int32_t kBoundaryUnexpected = static_cast<int32_t>(0x8000FFFFu);

// Call only inside a catch block: turns the exception being handled into the
// kept XError and logs it.
XError SaveCaughtException(const char* file, int32_t line);

// Call only inside a catch block: the exception being handled as the XError
// SaveCaughtException keeps, not logged; for code that passes the error on to
// a boundary that logs it.
XError CaughtExceptionAsXError();

// Call only inside a catch block: the result code a component method answers
// for the exception being handled.
int32_t ResultFromCaughtException(const char* file, int32_t line);

// Runs body(); the XError it ended with (empty when it returned normally).
template <class Body>
XError GuardXError(const char* file, int32_t line, Body&& body) {
    try {
        body();
        return XError();
    } catch (...) {
        return SaveCaughtException(file, line);
    }
}

// Runs body(), which answers a result code; the code it answered or threw.
template <class Body>
int32_t GuardResult(const char* file, int32_t line, Body&& body) {
    try {
        return body();
    } catch (...) {
        return ResultFromCaughtException(file, line);
    }
}

#define QEL_GUARD(body) GuardXError(__FILE__, __LINE__, body)
#define QEL_GUARD_RESULT(body) GuardResult(__FILE__, __LINE__, body)
