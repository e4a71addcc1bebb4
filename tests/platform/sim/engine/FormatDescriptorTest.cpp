/*
 * Checks the reading of typed fields from a JSON format descriptor through dotted paths, and the
 * splitting of a JSON array into one descriptor for each object. A Wrapper parses its text on
 * construction and reports through IsValid whether it holds an object; GetField then finds the
 * path and converts the value to the type of its output argument. Failure is a false return, not
 * an exception. The helper functions build on such fields to get the frame layout and the frame
 * rate.
 */
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FormatDescriptor.h"
#include "engine/FrameLayout.h"

namespace {

using FormatDescriptor::Wrapper;

// Widens char by char, which is right for ASCII alone; the texts given to it here are all ASCII.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The values sit on the edges of the conversions: "big" is the largest 64-bit unsigned number,
// "digits" is a number written as a string, and the same label appears as a dotted URN, a compact
// URN, a shortened URN and a GUID.
constexpr const char* kDescriptor = R"({"descriptor": {
    "resolutionid": 4073,
    "big": 18446744073709551615,
    "negative": -1,
    "fraction": 1.5,
    "digits": "1920",
    "samplerate": "30000/1001",
    "intrate": 25,
    "zeroden": "25/0",
    "word": "wide",
    "compression": "urn:smpte:ul:060e2b34.0401010d.04010202.71030000",
    "compact": "urn:smpte:ul:060E2B340401010D0401020271030000",
    "shortlabel": "urn:smpte:ul:060e2b34.0401010d.04010202",
    "guid": "{04010202-7103-0000-060E-2B340401010D}",
    "kind": {"asvalue": 2},
    "subdescriptors": [{"a": 1}, {"avcsubdescriptor": {"avcmaximumbitrate": 50000000}}]
}})";

// The label of the URN with its halves swapped: 04010202.71030000 fills the three numbers and
// 060e2b34.0401010d the trailing array.
constexpr _nuxUID kLabel{
    0x04010202, 0x7103, 0x0000, {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D}};

// Selects the GetField overload under test, as the output type decides how a value is converted.
enum class Kind { U8, U32, U64, Rational, Label };

struct FieldCase {
    const char* name;
    Kind kind;
    std::optional<std::string> expected;  // the value as text; none: the read fails
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FieldCase.
// It makes a failed case show its path.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

std::string Text(const codecs::rational_t& r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// Turns the outcome into text, or into nullopt when GetField fails, so that one table can hold the
// expectations for all kinds.
std::optional<std::string> Read(const Wrapper& fd, const FieldCase& c) {
    const std::u16string name = U16(c.name);
    switch (c.kind) {
        case Kind::U8: {
            uint8_t v = 0;
            // to_string takes the uint8_t as an int, so 2 becomes "2" and not a control character.
            return fd.GetField(name, v) ? std::optional(std::to_string(v)) : std::nullopt;
        }
        case Kind::U32: {
            uint32_t v = 0;
            return fd.GetField(name, v) ? std::optional(std::to_string(v)) : std::nullopt;
        }
        case Kind::U64: {
            uint64_t v = 0;
            return fd.GetField(name, v) ? std::optional(std::to_string(v)) : std::nullopt;
        }
        case Kind::Rational: {
            codecs::rational_t v{};
            return fd.GetField(name, v) ? std::optional(Text(v)) : std::nullopt;
        }
        case Kind::Label: {
            _nuxUID v{};
            return fd.GetField(name, v) ? std::optional(NUXUIDToString(v)) : std::nullopt;
        }
    }
    // Not reached for the named kinds, each of which returns above; it gives the function a value
    // on the remaining path.
    return std::nullopt;
}

class FormatDescriptorField : public testing::TestWithParam<FieldCase> {};

TEST_P(FormatDescriptorField, ReadsAsItsKindOrFails) {
    const Wrapper fd(U16(kDescriptor));
    ASSERT_TRUE(fd.IsValid());
    EXPECT_EQ(Read(fd, GetParam()), GetParam().expected);
}

// Made with the same function that Read uses, so the comparison does not depend on how that
// function spells a UID.
const std::string kLabelText = NUXUIDToString(kLabel);

// Values that do not fit are refused, not cut: 4073 as 8 bits, -1 as unsigned, 1.5 as an integer.
// Paths start at the root, so "resolutionid" alone fails, and an empty step between two dots fails
// too. A number in a path is an array index from 0: element 1 has the bit rate, element 0 lacks it
// and element 2 does not exist.
INSTANTIATE_TEST_SUITE_P(
    Fields, FormatDescriptorField,
    testing::Values(FieldCase{"descriptor.resolutionid", Kind::U32, "4073"},
                    FieldCase{"descriptor.resolutionid", Kind::U8, std::nullopt},  // too big
                    FieldCase{"descriptor.big", Kind::U64, "18446744073709551615"},
                    FieldCase{"descriptor.big", Kind::U32, std::nullopt},
                    FieldCase{"descriptor.negative", Kind::U64, std::nullopt},
                    FieldCase{"descriptor.fraction", Kind::U32, std::nullopt},
                    FieldCase{"descriptor.digits", Kind::U64, "1920"},
                    FieldCase{"descriptor.word", Kind::U32, std::nullopt},
                    FieldCase{"descriptor.samplerate", Kind::Rational, "30000/1001"},
                    FieldCase{"descriptor.intrate", Kind::Rational, "25/1"},
                    FieldCase{"descriptor.zeroden", Kind::Rational, std::nullopt},
                    FieldCase{"descriptor.word", Kind::Rational, std::nullopt},
                    FieldCase{"descriptor.compression", Kind::Label, kLabelText},
                    FieldCase{"descriptor.compact", Kind::Label, kLabelText},
                    FieldCase{"descriptor.shortlabel", Kind::Label, std::nullopt},
                    FieldCase{"descriptor.guid", Kind::Label, std::nullopt},
                    FieldCase{"descriptor.kind.asvalue", Kind::U8, "2"},
                    FieldCase{"descriptor.kind", Kind::U8, std::nullopt},  // not a leaf
                    FieldCase{"descriptor.subdescriptors.1.avcsubdescriptor.avcmaximumbitrate",
                              Kind::U64, "50000000"},
                    FieldCase{"descriptor.subdescriptors.0.avcsubdescriptor.avcmaximumbitrate",
                              Kind::U64, std::nullopt},
                    FieldCase{"descriptor.subdescriptors.2.a", Kind::U64, std::nullopt},
                    FieldCase{"descriptor.missing", Kind::U32, std::nullopt},
                    FieldCase{"resolutionid", Kind::U32, std::nullopt},
                    FieldCase{"descriptor..resolutionid", Kind::U32, std::nullopt}));

TEST(FormatDescriptor, IsEmptyForATextThatIsNoJsonObject) {
    for (const char* text : {"", "{", "[1, 2]", "42", "{\"descriptor\": {\"a\": 1}"}) {
        const Wrapper fd(U16(text));
        EXPECT_FALSE(fd.IsValid()) << text;
        // The starting value shows that a failed read leaves the output as it was.
        uint32_t v = 7;
        EXPECT_FALSE(fd.GetField(u"descriptor.a", v));
        EXPECT_EQ(v, 7u);
    }
}

// {"a": {"a": ... {"a": 1} ...}} with `depth` objects.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\": ";
    text += "1";
    for (int i = 0; i < depth; ++i) text += "}";
    return text;
}

TEST(FormatDescriptor, NestingBeyond64IsRefused) {
    // The outermost object counts as level 1, so 64 levels are still accepted and 65 are not. The
    // 20000 levels have to end in a refusal, not in an exhausted stack.
    EXPECT_TRUE(Wrapper(U16(Nested(64))).IsValid());
    EXPECT_FALSE(Wrapper(U16(Nested(65))).IsValid());
    EXPECT_FALSE(Wrapper(U16(Nested(20000))).IsValid());
    std::vector<std::shared_ptr<Wrapper>> fds;
    EXPECT_FALSE(FormatDescriptor::JsonArrayToFD(U16("[" + Nested(20000) + "]"), fds));
    EXPECT_TRUE(fds.empty());
    // Brackets in strings do not nest.
    const Wrapper quoted(U16("{\"descriptor\": {\"name\": \"" + std::string(100, '[') +
                             "\\\"{\", \"n\": 3}}"));
    // After 100 brackets the string holds an escaped quote and a brace. A depth count that ignored
    // the backslash would take the string as ended there and count the brace.
    uint32_t n = 0;
    EXPECT_TRUE(quoted.GetField(u"descriptor.n", n));
    EXPECT_EQ(n, 3u);
}

TEST(FormatDescriptor, NamesAnArrayElementByItsIndex) {
    EXPECT_EQ(Wrapper::FieldNameToArrayField(u"a.%d.b", 0), u"a.0.b");
    // One call fills the first %d and leaves the next, so a path with two indices takes two calls.
    // A name without %d comes back unchanged.
    EXPECT_EQ(Wrapper::FieldNameToArrayField(u"a.%d.b.%d", 12), u"a.12.b.%d");
    EXPECT_EQ(Wrapper::FieldNameToArrayField(u"a.b", 3), u"a.b");
}

TEST(JsonArrayToFD, AppendsOneDescriptorPerObjectInOrder) {
    std::vector<std::shared_ptr<Wrapper>> fds;
    ASSERT_TRUE(FormatDescriptor::JsonArrayToFD(
        u"[{\"descriptor\":{\"n\":1}}, {\"descriptor\":{\"n\":2}}]", fds));
    ASSERT_EQ(fds.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t n = 0;
        EXPECT_TRUE(fds[i]->GetField(u"descriptor.n", n));
        EXPECT_EQ(n, i + 1);
    }
    // Appended to what the list held.
    ASSERT_TRUE(FormatDescriptor::JsonArrayToFD(u"[{}]", fds));
    // An empty object is still an object, so it adds a third descriptor behind the two already
    // held.
    EXPECT_EQ(fds.size(), 3u);
}

TEST(JsonArrayToFD, RefusesATextThatIsNoArrayOfObjects) {
    struct Case {
        const char* text;
        size_t kept;
    };
    // Malformed text and a text that is not an array add nothing. In the last case the object
    // before the 5 has already been appended when the refusal comes, so a false return does not
    // mean an unchanged list.
    for (const Case& c : {Case{"", 0}, Case{"[{\"a\":1}", 0}, Case{"{\"a\": 1}", 0},
                          Case{"[{\"a\":1}, 5, [1]]", 1}}) {
        std::vector<std::shared_ptr<Wrapper>> fds;
        EXPECT_FALSE(FormatDescriptor::JsonArrayToFD(U16(c.text), fds)) << c.text;
        EXPECT_EQ(fds.size(), c.kept) << c.text;
    }
}

TEST(FormatDescriptorHelpers, ReadTheFrameLayoutByte) {
    uint8_t layout = 255;
    EXPECT_TRUE(FormatDescriptor::Helpers::GetFrameLayout(
        Wrapper(u"{\"descriptor\":{\"framelayout\":4}}"), layout));
    EXPECT_EQ(layout, 4);
    layout = 255;
    EXPECT_FALSE(FormatDescriptor::Helpers::GetFrameLayout(
        Wrapper(u"{\"descriptor\":{\"framelayout\":256}}"), layout));
    // Neither 256, which is too big for a byte, nor a missing field may touch the output, so 255
    // is still there at the end.
    EXPECT_FALSE(FormatDescriptor::Helpers::GetFrameLayout(Wrapper(u"{}"), layout));
    EXPECT_EQ(layout, 255);
}

TEST(FormatDescriptorHelpers, HalveTheSampleRateOfSeparateFieldsOnly) {
    using FormatDescriptor::Helpers::sampleRateToFrameRate;
    struct Case {
        codecs::rational_t rate;
        uint32_t layout;
        codecs::rational_t frameRate;
    };
    // Two separate fields make one frame, so 60000/1001 becomes 30000/1001, and the odd 25/1
    // becomes 25/2 by doubling the denominator. In the last case that would give 4,000,000,000,
    // which does not fit a signed 32-bit number, and the answer is 0/1. The other layouts keep
    // their rate.
    for (const Case& c : {Case{{60000, 1001}, kFrameLayout_SeparateFields, {30000, 1001}},
                          Case{{25, 1}, kFrameLayout_SeparateFields, {25, 2}},
                          Case{{30000, 1001}, kFrameLayout_MixedFields, {30000, 1001}},
                          Case{{50, 1}, kFrameLayout_FullFrame, {50, 1}},
                          Case{{25, 2000000000}, kFrameLayout_SeparateFields, {0, 1}}}) {
        const codecs::rational_t r = sampleRateToFrameRate(c.rate, c.layout);
        EXPECT_EQ(Text(r), Text(c.frameRate)) << Text(c.rate) << " layout " << c.layout;
    }
}

}  // namespace
