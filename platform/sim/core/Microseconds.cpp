/*
 * Answers the time from Threads::TimeAPI::Now() as it stands, without conversion.
 */
#include "core/Microseconds.h"

#include "threads/TimeAPI.h"

int64_t NvMicroseconds() { return Threads::TimeAPI::Now(); }
