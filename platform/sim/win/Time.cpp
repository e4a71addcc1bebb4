#include "win/Time.h"

#include <chrono>
#include <ctime>

#include "win/SimClock.h"

void Sleep(DWORD milliseconds) {
    winsim::RecordSleep(milliseconds);
    winsim::Pause(uint64_t{milliseconds} * 1000);
}

// Wraps to 0 after 2^32 ms, about 49.7 days, so compare ticks by unsigned difference.
DWORD GetTickCount() { return static_cast<DWORD>(winsim::NowMicros() / 1000); }

namespace {

bool isLeap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t daysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 (the first day of a 400-year cycle) to the date.
int64_t daysSince1601(int32_t year, int32_t month, int32_t day) {
    const int64_t y = year - 1601;
    // The divisions count the leap days of the years before this one. For 1970-01-01, y is 369:
    // 134685 + 92 - 3 + 0 = 134774 days.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int32_t m = 1; m < month; ++m) days += daysInMonth(year, m);
    return days + day - 1;
}

void fromTm(const std::tm& tm, WORD milliseconds, SYSTEMTIME* out) {
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = milliseconds;
}

template <class Convert>
void currentTime(SYSTEMTIME* out, Convert convert) {
    if (out == nullptr) return;
    // Read once, so that the seconds and the milliseconds belong to the same moment.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    convert(&seconds, &tm);
    fromTm(tm, static_cast<WORD>(ms), out);
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* t, FILETIME* fileTime) {
    if (t == nullptr || fileTime == nullptr) return FALSE;
    // The month is checked before daysInMonth uses it as an index. The last year allowed keeps the
    // tick count below within a signed 64-bit value. wDayOfWeek is not looked at.
    if (t->wYear < 1601 || t->wYear > 30827 || t->wMonth < 1 || t->wMonth > 12 || t->wDay < 1 ||
        t->wDay > daysInMonth(t->wYear, t->wMonth) || t->wHour > 23 || t->wMinute > 59 ||
        t->wSecond > 59 || t->wMilliseconds > 999) {
        return FALSE;
    }
    const int64_t seconds = daysSince1601(t->wYear, t->wMonth, t->wDay) * 86400 + t->wHour * 3600 +
                            t->wMinute * 60 + t->wSecond;
    // In units of 100 ns: 1601-01-02 00:00 gives 864000000000, stored as high 201 and low
    // 711573504.
    const auto ticks = static_cast<uint64_t>((seconds * 1000 + t->wMilliseconds) * 10000);
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* systemTime) { currentTime(systemTime, localtime_r); }
void GetSystemTime(SYSTEMTIME* systemTime) { currentTime(systemTime, gmtime_r); }
