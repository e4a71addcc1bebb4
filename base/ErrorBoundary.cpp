#include "base/ErrorBoundary.h"

#include <exception>

#include "core/CoreEvents.h"

XError SaveCaughtException(const char* file, int32_t line) {
    try {
        throw;
    } catch (const XError& error) {
        LogCoreEventXError(error, file, line);
        return error;
    } catch (const std::exception& exception) {
        LogCoreEventStdException(exception, file, line);
        xHandleNonXraiseException(file, line);
        return XError(kStdExceptionCode).AddParam(kWhatParam, exception.what());
    } catch (...) {
        LogCoreEventUnknownException(file, line);
        xHandleNonXraiseException(file, line);
        return XError(kSeriousErrorText);
    }
}

int32_t ResultFromCaughtException(const char* file, int32_t line) {
    try {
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
