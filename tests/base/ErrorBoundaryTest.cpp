/*
 * Runs callables that return or throw through the error boundary and checks what comes back and
 * what is logged. The plain guard turns an exception into an XError that the caller keeps, while
 * the result guard turns it into a 32-bit code. Tests read the simulator's event lists after the
 * guarded call, and those lists grow with each logged exception, so the point at which they are
 * read matters.
 */
#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/CoreEvents.h"

#include "base/ErrorBoundary.h"

namespace {

// An empty XError is how the caller learns that the guarded code finished.
TEST(ErrorBoundary, NormalReturnKeepsNoErrorAndLogsNothing) {
    int ran = 0;
    XError kept = QEL_GUARD([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(kept.IsEmpty());
    EXPECT_TRUE(qelsim::CoreEvents().empty());
}

TEST(ErrorBoundary, XErrorIsKeptAsItIsAndLogged) {
    // The guard logs the line it stands on, so this line must stay directly above it; anything put
    // between them breaks the check below.
    const int line = __LINE__ + 1;
    // The unary plus is what throws the XError.
    XError kept = QEL_GUARD([] { +XError("BASE_USER_ABORT").AddParam("int32 n", int32_t{1}); });
    EXPECT_EQ(kept.GetCode(), "BASE_USER_ABORT");
    EXPECT_EQ(*kept.FindParam("int32 n"), "1");
    auto events = qelsim::CoreEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, qelsim::CoreEventKind::XError);
    // The parameter is looked up by its full key, \"int32 n\", but the logged text drops the type
    // and shows just the name.
    EXPECT_EQ(events[0].text, "BASE_USER_ABORT (n=1)");
    EXPECT_NE(events[0].file.find("ErrorBoundaryTest.cpp"), std::string::npos);
    EXPECT_EQ(events[0].line, line);
    EXPECT_TRUE(qelsim::NonXraiseExceptions().empty());
}

TEST(ErrorBoundary, StandardExceptionBecomesStdExceptionWithWhat) {
    XError kept = QEL_GUARD([] { throw std::runtime_error("out of disk"); });
    EXPECT_EQ(kept.GetCode(), "std::exception");
    // Stops the test here if the parameter is absent, since the next line dereferences the
    // pointer.
    ASSERT_NE(kept.FindParam("str what"), nullptr);
    EXPECT_EQ(*kept.FindParam("str what"), "out of disk");
    auto events = qelsim::CoreEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, qelsim::CoreEventKind::StdException);
    EXPECT_EQ(events[0].text, "out of disk");
    EXPECT_EQ(qelsim::NonXraiseExceptions().size(), 1u);
}

// An int carries no text to keep, so the error code is the fixed message itself.
TEST(ErrorBoundary, AnythingElseBecomesTheSeriousError) {
    XError kept = QEL_GUARD([] { throw 42; });
    EXPECT_EQ(kept.GetCode(),
              "A serious error has occurred!\nIt is recommended that you restart the application "
              "immediately.");
    auto events = qelsim::CoreEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, qelsim::CoreEventKind::UnknownException);
    EXPECT_EQ(qelsim::NonXraiseExceptions().size(), 1u);
}

TEST(ErrorBoundary, ExplicitSourceNameIsLogged) {
    // Calls the function beneath the macro's level, so the log shows the name and line passed in,
    // not those of this call.
    GuardXError("QuickTimeExport", 77, [] { throw std::logic_error("x"); });
    auto events = qelsim::CoreEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].file, "QuickTimeExport");
    EXPECT_EQ(events[0].line, 77);
}

TEST(ErrorBoundary, SaveCaughtExceptionServesHandWrittenCatchBlocks) {
    XError kept;
    try {
        throw std::runtime_error("r");
    } catch (...) {
        // It is handed no exception object and works on the one being handled, so it has to be
        // called inside the catch block.
        kept = SaveCaughtException("f", 1);
    }
    EXPECT_EQ(kept.GetCode(), "std::exception");
}

// The conversion without the log gives what the boundary keeps, kind by kind.
TEST(ErrorBoundary, CaughtExceptionAsXErrorMapsAsTheBoundaryWithoutLogging) {
    // Stored as functions because the same throws run twice, first quietly and then through the
    // guard.
    const std::function<void()> throwers[] = {
        [] { +XError("DISK_FULL").AddParam("int32 n", int32_t{2}); },
        [] { throw std::runtime_error("out of disk"); },
        [] { throw 42; },
    };
    std::vector<XError> quiet;
    for (const auto& thrower : throwers) {
        try {
            thrower();
        } catch (...) {
            quiet.push_back(CaughtExceptionAsXError());
        }
    }
    // Has to come before the next loop, whose guards log one event for each thrower.
    EXPECT_TRUE(qelsim::CoreEvents().empty());
    EXPECT_TRUE(qelsim::NonXraiseExceptions().empty());
    for (size_t i = 0; i < quiet.size(); ++i) {
        const XError kept = QEL_GUARD(throwers[i]);
        EXPECT_EQ(quiet[i].GetCode(), kept.GetCode());
        EXPECT_EQ(quiet[i].ExpandText(), kept.ExpandText());
    }
    EXPECT_EQ(qelsim::CoreEvents().size(), 3u);
}

TEST(ErrorBoundaryResult, AnsweredCodeIsReturned) {
    EXPECT_EQ(QEL_GUARD_RESULT([] { return int32_t{0}; }), 0);
    // A failure code that is returned, not thrown, passes through just like zero.
    EXPECT_EQ(QEL_GUARD_RESULT([] { return static_cast<int32_t>(0x80000004u); }),
              static_cast<int32_t>(0x80000004u));
}

TEST(ErrorBoundaryResult, ThrownCodeOfEitherSignednessIsReturnedUnchanged) {
    EXPECT_EQ(QEL_GUARD_RESULT([]() -> int32_t { throw static_cast<int32_t>(0x80000005u); }),
              static_cast<int32_t>(0x80000005u));
    // A catch handler for int32_t does not match a thrown uint32_t, as C++ makes no such
    // conversion when it looks for a handler, so both types need checking.
    EXPECT_EQ(QEL_GUARD_RESULT([]() -> int32_t { throw 0xA0000068u; }),
              static_cast<int32_t>(0xA0000068u));
    EXPECT_TRUE(qelsim::CoreEvents().empty());
}

TEST(ErrorBoundaryResult, AnyOtherExceptionIsUnexpectedAndLogged) {
    EXPECT_EQ(QEL_GUARD_RESULT([]() -> int32_t { +XError("X"); }),
              static_cast<int32_t>(0x8000FFFFu));
    EXPECT_EQ(QEL_GUARD_RESULT([]() -> int32_t { throw std::runtime_error("r"); }),
              static_cast<int32_t>(0x8000FFFFu));
    // A char is not promoted to int on its way to a handler, so it counts as an unknown exception
    // and not as a code.
    EXPECT_EQ(QEL_GUARD_RESULT([]() -> int32_t { throw 'c'; }), static_cast<int32_t>(0x8000FFFFu));
    EXPECT_EQ(qelsim::CoreEvents().size(), 3u);
}

}  // namespace
