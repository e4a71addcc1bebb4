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
