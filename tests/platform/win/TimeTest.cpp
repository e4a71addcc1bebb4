/*
 * Checks sleeping, the tick count and the conversion of calendar dates to file times. Sleeps move
 * a simulated clock by their full length but cost real time only in proportion to the sleep scale,
 * so those tests measure both clocks. The conversion is driven by tables of valid and invalid
 * dates built by one helper.
 */
#include <chrono>
#include <cstdio>
#include <ostream>

#include <gtest/gtest.h>

#include "qelsim/Clock.h"
#include "win/Time.h"

// Readable case names.
void PrintTo(const SYSTEMTIME& t, std::ostream* os) {
    // Seven 16-bit fields of at most five digits and six separators make 41 characters, so the
    // buffer always holds the text.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    *os << text;
}

namespace {

// Another test sets a different scale, so this holds in any test order only if the scale is
// restored between tests.
TEST(Sleep, TestsStartOnTheFastClock) { EXPECT_EQ(qelsim::SleepScale(), 0.0); }

TEST(Sleep, FastSleepsAreRecordedAndMoveTheTickCountWithoutWaiting) {
    const DWORD before = GetTickCount();
    const auto realBefore = std::chrono::steady_clock::now();
    Sleep(5000);
    Sleep(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(5000));
    // At least, not exactly, 10000: the clock also advances with real time.
    EXPECT_GE(GetTickCount() - before, 10000u);
    EXPECT_EQ(qelsim::RecordedSleeps(), (std::vector<uint32_t>{5000, 5000}));
    EXPECT_EQ(qelsim::SleepCount(), 2u);
}

TEST(Sleep, ScaledSleepsLastTheirShareAndTheClockSeesThemWhole) {
    qelsim::SetSleepScale(0.01);
    const DWORD before = GetTickCount();
    const auto realBefore = std::chrono::steady_clock::now();
    // At scale 0.01 this takes at least 400 * 0.01 = 4 ms of real time.
    Sleep(400);
    EXPECT_GE(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(4));
    EXPECT_GE(GetTickCount() - before, 400u);
}

TEST(Sleep, TheRecordKeepsItsFirstEntriesAndCountsAll) {
    // Ten sleeps more than the record can hold: the list stops at its limit while the counter goes
    // on.
    for (size_t i = 0; i < qelsim::kMaxRecordedPauses + 10; ++i) Sleep(1);
    EXPECT_EQ(qelsim::RecordedSleeps().size(), qelsim::kMaxRecordedPauses);
    EXPECT_EQ(qelsim::SleepCount(), qelsim::kMaxRecordedPauses + 10);
}

TEST(TickCount, WrapsAt32BitsAndDifferencesStayRight) {
    // The clock runs on real time too: a minute's margin before the wrap, so
    // a loaded machine cannot cross it between two calls.
    const DWORD start = GetTickCount();
    // With a start of 1000 this advances by 4294906295, to 4294907295 or slightly later, about
    // 60000 ms before the wrap. The next 120000 then land near 59999, past zero.
    qelsim::AdvanceClock(uint64_t{0xFFFFFFFFu} - start - 60000);
    const DWORD nearEnd = GetTickCount();
    qelsim::AdvanceClock(120000);
    const DWORD after = GetTickCount();
    EXPECT_LT(after, nearEnd) << "wrapped";
    // Subtraction modulo 2^32 undoes the wrap: 59999 - 4294907295 comes out as 120000.
    EXPECT_GE(static_cast<DWORD>(after - nearEnd), 120000u);
}

// A date and its expected count of 100 ns units, 10000 to the millisecond.
struct FileTimeCase {
    SYSTEMTIME time;
    uint64_t ticks;
};

void PrintTo(const FileTimeCase& c, std::ostream* os) { PrintTo(c.time, os); }

class SystemTimeToFileTimeValid : public testing::TestWithParam<FileTimeCase> {};

TEST_P(SystemTimeToFileTimeValid, CountsHundredNanosecondsSince1601) {
    FILETIME fileTime;
    ASSERT_TRUE(SystemTimeToFileTime(&GetParam().time, &fileTime));
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ((uint64_t{fileTime.dwHighDateTime} << 32) | fileTime.dwLowDateTime, GetParam().ticks);
}

// Omitted time fields mean midnight, so a case names only the fields it is about.
SYSTEMTIME at(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME t;
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// 1970 lies 134774 days after 1601, and 134774 * 86400 * 10000000 gives its value. The year 2000
// case covers the leap day of a century divisible by 400.
INSTANTIATE_TEST_SUITE_P(
    Dates, SystemTimeToFileTimeValid,
    testing::Values(FileTimeCase{at(1601, 1, 1), 0},
                    FileTimeCase{at(1970, 1, 1), 116444736000000000},
                    FileTimeCase{at(2000, 2, 29, 12, 34, 56, 789), 125963012967890000},
                    FileTimeCase{at(2024, 12, 31, 23, 59, 59, 999), 133801631999990000},
                    FileTimeCase{at(9999, 12, 31, 23, 59, 59, 999), 2650467743999990000}));

class SystemTimeToFileTimeInvalid : public testing::TestWithParam<SYSTEMTIME> {};

TEST_P(SystemTimeToFileTimeInvalid, IsRefusedAndLeavesTheOutputAlone) {
    // Recognisable values that a refused conversion must not overwrite.
    FILETIME fileTime{7, 9};
    EXPECT_FALSE(SystemTimeToFileTime(&GetParam(), &fileTime));
    EXPECT_EQ(fileTime.dwLowDateTime, 7u);
    EXPECT_EQ(fileTime.dwHighDateTime, 9u);
}

// Each date breaks one limit: the year range, a month or day out of range, or a time field one
// past its maximum. 1900-02-29 fails because centuries not divisible by 400 have no leap day.
INSTANTIATE_TEST_SUITE_P(Fields, SystemTimeToFileTimeInvalid,
                         testing::Values(at(1600, 12, 31), at(30828, 1, 1), at(2000, 0, 1),
                                         at(2000, 13, 1), at(2000, 1, 0), at(2000, 2, 30),
                                         at(1900, 2, 29), at(2001, 4, 31), at(2000, 1, 1, 24),
                                         at(2000, 1, 1, 0, 60), at(2000, 1, 1, 0, 0, 60),
                                         at(2000, 1, 1, 0, 0, 0, 1000)));

TEST(SystemTimeToFileTime, NullPointersAreRefused) {
    SYSTEMTIME t = at(2000, 1, 1);
    FILETIME f;
    EXPECT_FALSE(SystemTimeToFileTime(nullptr, &f));
    EXPECT_FALSE(SystemTimeToFileTime(&t, nullptr));
}

TEST(CurrentTime, LocalAndUtcTimesAreValidDates) {
    SYSTEMTIME local;
    SYSTEMTIME utc;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    FILETIME f;
    EXPECT_TRUE(SystemTimeToFileTime(&local, &f));
    EXPECT_TRUE(SystemTimeToFileTime(&utc, &f));
    // A lower bound only, enough to catch a clock that starts from some early epoch.
    EXPECT_GE(utc.wYear, 2024);
}

}  // namespace
