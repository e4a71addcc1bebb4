#include <string>

#include <gtest/gtest.h>

#include "kov/KOVWrapper.h"
#include "qelsim/Kov.h"

#include "kovhelpers/coretypes.h"

namespace {

using codecs::ICTNode;
using qelsim::KovCall;

INUXComponentFactory& Factory() { return *KOVWrapper::Config::Instance().GetComponentFactory(); }

// Runs f, which must raise a KOVException, and answers it.
template <class F>
KOVException CatchKOV(F&& f) {
    try {
        f();
    } catch (const KOVException& e) {
        return e;
    }
    ADD_FAILURE() << "no KOVException";
    return KOVException("", 0, "", 0, "");
}

TEST(KOVException, MessageNamesFunctionFileLineAndCheck) {
    const KOVException e("KOV_EXPECT_NOTNULL failed", int32_t(0x80000005), "kovhelpers/coretypes.h",
                         573, "codecs::ctnode");
    EXPECT_STREQ(e.what(),
                 "codecs::ctnode, kovhelpers/coretypes.h:573 -> KOV_EXPECT_NOTNULL failed");
    EXPECT_EQ(e.Result(), int32_t(0x80000005));

    const KOVException copy = e;
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.Result(), e.Result());
    const std::logic_error& base = copy;
    EXPECT_STREQ(base.what(), e.what());
}

TEST(CtNode, CreatesAnEmptyNodeAndGivesEverythingBack) {
    {
        const NUXPtr<ICTNode> node = codecs::ctnode(Factory());
        ASSERT_TRUE(node);
        EXPECT_TRUE(qelsim::CTNodeValues(node.Get()).empty());
        EXPECT_EQ(qelsim::LiveCTNodes(), 1);
    }
    EXPECT_EQ(qelsim::LiveCTNodes(), 0);
}

TEST(CtNode, MissingFactoryRaisesNotNull) {
    const KOVException e = CatchKOV([] { codecs::ctnode(nullptr, 0, 0); });
    EXPECT_STREQ(e.what(),
                 "codecs::ctnode, kovhelpers/coretypes.h:573 -> KOV_EXPECT_NOTNULL failed");
    EXPECT_EQ(e.Result(), int32_t(0x80000005));
}

TEST(CtNode, FailedCreationRaisesTheFactoryResult) {
    qelsim::FailKovCallAt(KovCall::CreateComponent, 1, int32_t(0x80040154));
    const KOVException e = CatchKOV([] { codecs::ctnode(Factory()); });
    EXPECT_STREQ(e.what(),
                 "codecs::ctnode, kovhelpers/coretypes.h:575 -> KOV_CHECK(factory->CreateComponent("
                 "NUXCompID_CTNode, NULL, IID_ICTNode, (void**)p.outArg())) failed");
    EXPECT_EQ(e.Result(), int32_t(0x80040154));
}

TEST(CtNode, CreationWithoutANodeRaisesTheNullObjectResult) {
    qelsim::FailKovCallAt(KovCall::CreateComponent, 1, 0);
    try {
        codecs::ctnode(Factory());
        FAIL() << "no exception";
    } catch (int32_t result) {
        EXPECT_EQ(result, int32_t(0x80000005));
    }
}

TEST(CtNode, FailedHeaderRaisesAndReleasesTheNode) {
    qelsim::FailKovCallAt(KovCall::SetHeader, 1, int32_t(0x80004005));
    const KOVException e = CatchKOV([] { codecs::ctnode(Factory()); });
    EXPECT_STREQ(e.what(),
                 "codecs::ctnode, kovhelpers/coretypes.h:576 -> KOV_CHECK(p->SetHeader("
                 "nodeKey, nodeFlags)) failed");
    EXPECT_EQ(e.Result(), int32_t(0x80004005));
    EXPECT_EQ(qelsim::LiveCTNodes(), 0);
}

TEST(CtDictSet, WritesEachTypeWithItsPodIdAndSize) {
    const NUXPtr<ICTNode> node = codecs::ctnode(Factory());
    codecs::ctdict_set(node, "u8", uint8_t(1));
    codecs::ctdict_set(node, "u32", uint32_t(1920));
    codecs::ctdict_set(node, "rate", codecs::rational_t{30000, 1001});
    codecs::ctdict_set(node, "text", "1080");

    const std::vector<qelsim::CTValue> expected = {
        {"u8", 0x76756931, "1"},
        {"u32", 0x76756934, "1920"},
        {"rate", 0x76726174, "30000/1001"},
        {"text", 0x76737472, "1080"},
    };
    EXPECT_EQ(qelsim::CTNodeValues(node.Get()), expected);

    struct Size {
        const char* path;
        uint32_t size;
    };
    for (const Size& s : {Size{"u8", 1}, Size{"u32", 4}, Size{"rate", 8}, Size{"text", 4}}) {
        uint32_t size = 0;
        ASSERT_TRUE(node->GetDictionary()->Get(s.path, nullptr, nullptr, &size));
        EXPECT_EQ(size, s.size) << s.path;
    }
}

TEST(CtDictSet, MissingNodeRaisesNotNull) {
    const KOVException e = CatchKOV([] { codecs::ctdict_set(nullptr, "interlaced", uint8_t(1)); });
    EXPECT_STREQ(e.what(),
                 "codecs::ctdict_set, kovhelpers/coretypes.h:849 -> KOV_EXPECT_NOTNULL failed");
    EXPECT_EQ(e.Result(), int32_t(0x80000005));
}

struct FailureCase {
    const char* name;
    void (*set)(const NUXPtr<ICTNode>&);
    const char* function;
    int32_t nullLine;
    int32_t refusedLine;
    const char* call;
};

constexpr const char* kValueCall =
    "d->Set(path.c_str(), detail::value_traits<T>::pod_id, &val, sizeof(set_type))";
constexpr const char* kStringCall =
    "d->Set(path.c_str(), detail::value_traits<T>::pod_id, val.c_str(), val.size())";

const FailureCase kFailureCases[] = {
    {"u8", [](const NUXPtr<ICTNode>& n) { codecs::ctdict_set(n, "p", uint8_t(0)); },
     "codecs::detail::dict_set_traits<unsigned char>::set", 247, 248, kValueCall},
    {"u32", [](const NUXPtr<ICTNode>& n) { codecs::ctdict_set(n, "p", uint32_t(0)); },
     "codecs::detail::dict_set_traits<unsigned long>::set", 247, 248, kValueCall},
    {"rational",
     [](const NUXPtr<ICTNode>& n) {
         codecs::ctdict_set(n, "p", codecs::rational_t{25, 1});
     },
     "codecs::detail::dict_set_traits<struct codecs::rational_t>::set", 247, 248, kValueCall},
    {"string", [](const NUXPtr<ICTNode>& n) { codecs::ctdict_set(n, "p", "25/1"); },
     "codecs::detail::dict_set_traits<struct codecs::ctstring_t>::set", 275, 276, kStringCall},
};

class CtDictSetFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CtDictSetFailure, MissingDictionaryRaisesNotNullOfTheType) {
    const FailureCase& c = GetParam();
    const NUXPtr<ICTNode> node = codecs::ctnode(Factory());
    qelsim::FailKovCallAt(KovCall::GetDictionary, qelsim::KovCalls(KovCall::GetDictionary) + 1);
    const KOVException e = CatchKOV([&] { c.set(node); });
    EXPECT_EQ(std::string(e.what()), std::string(c.function) +
                                         ", kovhelpers/coretypes.h:" + std::to_string(c.nullLine) +
                                         " -> KOV_EXPECT_NOTNULL failed");
    EXPECT_EQ(e.Result(), int32_t(0x80000005));
}

TEST_P(CtDictSetFailure, RefusedValueRaisesExpectTrueWithTheCall) {
    const FailureCase& c = GetParam();
    const NUXPtr<ICTNode> node = codecs::ctnode(Factory());
    qelsim::FailKovCallAt(KovCall::DictionarySet, 1);
    const KOVException e = CatchKOV([&] { c.set(node); });
    EXPECT_EQ(std::string(e.what()), std::string(c.function) + ", kovhelpers/coretypes.h:" +
                                         std::to_string(c.refusedLine) + " -> KOV_EXPECT_TRUE( " +
                                         c.call + " )\n");
    EXPECT_EQ(e.Result(), int32_t(0x80000008));
    EXPECT_TRUE(qelsim::CTNodeValues(node.Get()).empty());
}

INSTANTIATE_TEST_SUITE_P(Types, CtDictSetFailure, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
