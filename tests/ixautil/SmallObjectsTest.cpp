// nuxUTF16LiteralToUTF16 and AObjSmartPtr::Release.

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/AObject.h"
#include "qelsim/CoreEvents.h"

#include "ixautil/nuxUTF16LiteralToUTF16.h"

namespace {

TEST(nuxUTF16LiteralToUTF16, HandsOutTheLiteralsText) {
    static const char16_t kExtension[] = u".m2t";
    nuxUTF16LiteralToUTF16 literal(kExtension);
    EXPECT_EQ(literal.GetUTF16(), kExtension);
    literal.ConvertStringRefToUTF16();
    EXPECT_EQ(literal.GetUTF16(), kExtension);
}

TEST(nuxUTF16LiteralToUTF16, NullLiteralRaisesItsText) {
    try {
        nuxUTF16LiteralToUTF16 literal(nullptr);
        FAIL() << "not raised";
    } catch (const char* text) {
        EXPECT_STREQ(text,
                     "nuxUTF16LiteralToUTF16::nuxUTF16LiteralToUTF16(nuxStringLiteralRef rhs) "
                     "failed with rhs == 0!");
    }
}

enum class Raise { Nothing, XErr, Std, Other };

class DisposedObject : public AObject {
public:
    DisposedObject(Raise raise, AObjSmartPtr*& holder, bool& heldAtDispose)
        : m_raise(raise), m_holder(holder), m_heldAtDispose(heldAtDispose) {}
    void Dispose() override {
        m_heldAtDispose = m_holder->Get() != nullptr;
        Raise raise = m_raise;
        delete this;
        if (raise == Raise::XErr) +XError("CORE_UNABLE_TO_DO");
        if (raise == Raise::Std) throw std::runtime_error("disk gone");
        if (raise == Raise::Other) throw 7;
    }

private:
    Raise m_raise;
    AObjSmartPtr*& m_holder;
    bool& m_heldAtDispose;
};

// The pointer is empty before the disposal runs, and an error of the
// disposal is logged, never passed on.
TEST(AObjSmartPtr, ReleaseEmptiesFirstAndLogsWhatTheDisposalRaises) {
    struct Case {
        Raise raise;
        size_t events;
        qelsim::CoreEventKind kind;
        std::string text;
        size_t nonXraise;
    };
    const Case cases[] = {
        {Raise::Nothing, 0, {}, "", 0},
        {Raise::XErr, 1, qelsim::CoreEventKind::XError, "CORE_UNABLE_TO_DO", 0},
        {Raise::Std, 1, qelsim::CoreEventKind::StdException, "disk gone", 1},
        {Raise::Other, 1, qelsim::CoreEventKind::UnknownException, "", 1},
    };
    for (const auto& c : cases) {
        const size_t before = qelsim::CoreEvents().size();
        const size_t nonXraiseBefore = qelsim::NonXraiseExceptions().size();
        AObjSmartPtr* holder = nullptr;
        bool heldAtDispose = true;
        AObjSmartPtr ptr(new DisposedObject(c.raise, holder, heldAtDispose));
        holder = &ptr;
        ptr.Release();
        EXPECT_FALSE(ptr);
        EXPECT_FALSE(heldAtDispose);
        auto events = qelsim::CoreEvents();
        ASSERT_EQ(events.size() - before, c.events);
        EXPECT_EQ(qelsim::NonXraiseExceptions().size() - nonXraiseBefore, c.nonXraise);
        if (c.events == 0) continue;
        EXPECT_EQ(events.back().kind, c.kind);
        EXPECT_EQ(events.back().text, c.text);
        EXPECT_NE(events.back().file.find("AObjSmartPtr.cpp"), std::string::npos);
        ptr.Release();  // empty: nothing more happens
        EXPECT_EQ(qelsim::CoreEvents().size(), events.size());
    }
}

}  // namespace
