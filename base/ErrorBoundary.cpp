/*
 * Sorts the exception in flight by rethrowing it inside a new try block, so a single set of catch
 * clauses serves callers that want an XError and callers that want a result code. The file pointer
 * doubles as the logging switch.
 */
#include "base/ErrorBoundary.h"

#include <exception>

#include "core/CoreEvents.h"

namespace {

// The one mapping of a caught exception to an XError; logged when a file is
// given.
XError CaughtException(const char* file, int32_t line) {
    try {
        throw;
    } catch (const XError& error) {
        if (file) LogCoreEventXError(error, file, line);
        return error;
    } catch (const std::exception& exception) {
        if (file) {
            LogCoreEventStdException(exception, file, line);
            xHandleNonXraiseException(file, line);
        }
        return XError(kStdExceptionCode).AddParam(kWhatParam, exception.what());
    } catch (...) {
        if (file) {
            LogCoreEventUnknownException(file, line);
            xHandleNonXraiseException(file, line);
        }
        return XError(kSeriousErrorText);
    }
}

}  // namespace

XError SaveCaughtException(const char* file, int32_t line) {
    // Null would switch logging off, so it becomes an empty name and the error is still logged.
    return CaughtException(file ? file : "", line);
}

XError CaughtExceptionAsXError() { return CaughtException(nullptr, 0); }

int32_t ResultFromCaughtException(const char* file, int32_t line) {
    try {
        // Integer codes are picked out first, because CaughtException would turn them into the
        // serious-error text.
        throw;
    } catch (int32_t code) {
        return code;
    } catch (uint32_t code) {
        return static_cast<int32_t>(code);
    } catch (...) {
        SaveCaughtException(file, line);
        return kBoundaryUnexpected;
    }
}
