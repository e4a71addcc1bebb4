#pragma once

// Time services: sleeping, the millisecond tick count and calendar times.
// Sleep and GetTickCount run on the stand-in clock, which tests may speed up
// (qelsim/Clock.h): a sped-up sleep moves the tick count on by the whole
// requested time, so code that measures its own pauses sees them elapse.

#include "win/WinTypes.h"

void Sleep(DWORD milliseconds);

// Milliseconds on a monotonic clock, wrapping at 2^32 (about 49.7 days).
DWORD GetTickCount();

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;      // 1-12
    WORD wDayOfWeek = 0;  // 0 Sunday; ignored by SystemTimeToFileTime
    WORD wDay = 0;        // 1-31
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// 100-nanosecond intervals since 1601-01-01 00:00 UTC, split in two halves.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// FALSE (and the output untouched) for a null pointer or a field out of range:
// year 1601-30827, month 1-12, a day that exists in that month, hour 0-23,
// minute and second 0-59, milliseconds 0-999.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);

// The current date and time, local and UTC.
void GetLocalTime(SYSTEMTIME* systemTime);
void GetSystemTime(SYSTEMTIME* systemTime);
