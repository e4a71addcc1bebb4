#pragma once

// The core library's event log for caught exceptions. Every boundary that
// catches an exception logs it here with the source file and line.

#include <cstdint>
#include <exception>

class XError;

void LogCoreEventXError(const XError& error, const char* file, int32_t line);
void LogCoreEventStdException(const std::exception& exception, const char* file, int32_t line);
void LogCoreEventUnknownException(const char* file, int32_t line);

// Hands an exception that was not raised as an XError (a standard exception
// or anything else) to the core library's handler.
void xHandleNonXraiseException(const char* file, int32_t line);

// An event of the core library's log: a category, a level (1 the most
// important) and a printf-style text.
void LogCoreEvent(int32_t category, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
