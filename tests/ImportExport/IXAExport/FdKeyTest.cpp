/*
 * Checks how a writer's descriptors become ordered FormatKeys and how a VideoFormatKey query finds
 * its entry among them. JSON fragments are parsed into descriptors and turned into keys, the keys
 * are sorted, and FindMatchingFormatKey looks through the sorted range with a query set by hand,
 * built from a forged dynamic compression or built from a legacy VCInfo. An unset key field is a
 * wildcard, while an absent resolution id matches only a query that has none. Each list is sorted
 * before it is searched, which puts wildcards ahead of the values they compete with.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/FormatDescriptor.h"
#include "engine/FrameLayout.h"
#include "engine/ProjectGlobals.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"
#include "qelsim/Assert.h"

#include "ImportExport/IXAExport/FdKey.h"
#include "kovhelpers/coretypes.h"

namespace {

// 06.0E.2B.34.04.01.01.0D.04.01.02.02.01.01.00.00 and another coding, as a
// writer's descriptors spell them and in AAF order.
constexpr const char* kCodingUrn = "urn:smpte:ul:060e2b34.0401010d.04010202.01010000";
constexpr _nuxUID kCoding{
    0x04010202, 0x0101, 0x0000, {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D}};
// Differs from kCodingUrn only from byte 13 on, so a comparison that stopped at the first part
// would take the two for the same coding.
constexpr const char* kOtherCodingUrn = "urn:smpte:ul:060e2b34.0401010d.04010202.71030000";

// Widens one char to one UTF-16 unit without decoding, which is right only for ASCII text such as
// the JSON used here.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A writer's descriptor with these fields under "descriptor".
std::shared_ptr<FormatDescriptor::Wrapper> Descriptor(const std::string& fields) {
    // The fragment is pasted in as raw JSON members, so an empty one gives {"descriptor":{}}, a
    // valid descriptor without fields.
    auto fd = std::make_shared<FormatDescriptor::Wrapper>(U16("{\"descriptor\":{" + fields + "}}"));
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
    // fragment is printed since a typing error in it is the likeliest reason to fail.
    EXPECT_TRUE(fd->IsValid()) << fields;
    return fd;
}

// The key is built straight from the parsed descriptor, so a test that compares keys also runs the
// reading of the JSON fields.
FormatKey Key(const std::string& fields) { return FormatKey(Descriptor(fields)); }

// Gives one JSON member without a comma on either side; callers add the separators when they join
// it with other fields.
std::string Coding(const char* urn = kCodingUrn) {
    return std::string("\"compression\":\"") + urn + "\"";
}

// Equality as std::sort sees it: neither key goes before the other. Rates written differently but
// with the same quotient are therefore equivalent.
bool Equivalent(const FormatKey& a, const FormatKey& b) { return !(a < b) && !(b < a); }

// Folds a field into an optional so that one EXPECT_EQ checks both presence and value. Unset and
// absent both come out as nullopt, so tests that must tell them apart ask IsSet() or IsAbsent()
// instead.
template <class T>
std::optional<T> ValueOf(const FdField<T>& field) {
    return field.HasValue() ? std::optional<T>(field.GetValue()) : std::nullopt;
}

// --- writer keys from descriptors ---

TEST(FormatKey, TakesEveryFieldOfAFullDescriptor) {
    const FormatKey key(
        Descriptor("\"resolutionid\":4073," + Coding() +
                   ",\"sampledwidth\":1920,\"sampledheight\":1088,\"framelayout\":3,"
                   "\"samplerate\":\"30000/1001\",\"nerovaessenceelementsizekind\":{\"asvalue\":1},"
                   "\"componentwidth\":10,\"horizontalsubsampling\":2,\"verticalsubsampling\":1,"
                   "\"subdescriptors\":[{\"avcsubdescriptor\":{\"avcmaximumbitrate\":50000000}}]"));
    // An empty optional never equals a plain value, so a field that was not read fails here
    // without a separate check for presence.
    EXPECT_EQ(ValueOf(key.resolutionID), 4073u);
    // Fatal, so that GetValue() below is not reached on a field without a value.
    ASSERT_TRUE(key.essenceCoding.HasValue());
    EXPECT_EQ(key.essenceCoding.GetValue(), kCoding);
    EXPECT_EQ(ValueOf(key.sampledWidth), 1920u);
    EXPECT_EQ(ValueOf(key.sampledHeight), 1088u);
    EXPECT_EQ(ValueOf(key.frameLayout), kFrameLayout_MixedFields);
    ASSERT_TRUE(key.sampleRate.HasValue());
    EXPECT_EQ(key.sampleRate.GetValue().num, 30000);
    EXPECT_EQ(key.sampleRate.GetValue().den, 1001);
    EXPECT_EQ(ValueOf(key.essenceElementSizeKind), 1u);
    EXPECT_EQ(ValueOf(key.componentWidth), 10u);
    EXPECT_EQ(ValueOf(key.horizontalSubsampling), 2u);
    EXPECT_EQ(ValueOf(key.verticalSubsampling), 1u);
    EXPECT_EQ(ValueOf(key.avcMaximumBitRate), 50000000u);
}

TEST(FormatKey, LeavesWhatTheDescriptorLacksUnsetButTheResolutionIdAbsent) {
    // A field of the wrong kind counts as missing.
    for (const char* fields : {"", "\"sampledwidth\":\"wide\",\"componentwidth\":300"}) {
        // The second fragment has a string where a number belongs and 300, which is more than a
        // byte can hold. Neither makes the descriptor invalid; the two fields are just left unset.
        const FormatKey key = Key(fields);
        EXPECT_TRUE(key.resolutionID.IsAbsent()) << fields;
        // The difference from the resolution id matters to the search: unset fields accept any
        // query, whereas an absent id refuses a query that has one.
        for (bool set :
             {key.essenceCoding.IsSet(), key.sampledWidth.IsSet(), key.sampledHeight.IsSet(),
              key.frameLayout.IsSet(), key.sampleRate.IsSet(), key.essenceElementSizeKind.IsSet(),
              key.componentWidth.IsSet(), key.horizontalSubsampling.IsSet(),
              key.verticalSubsampling.IsSet(), key.avcMaximumBitRate.IsSet()}) {
            EXPECT_FALSE(set) << fields;
        }
    }
    // A null descriptor is a valid argument and gives the same state as one without fields.
    const FormatKey none(nullptr);
    EXPECT_TRUE(none.resolutionID.IsAbsent());
    EXPECT_FALSE(none.sampledWidth.IsSet());
}

TEST(FormatKey, ReadsOnlyTheFirstSubdescriptorsMaximumBitRate) {
    // The rate sits in the second subdescriptor and the first has no AVC part, so the key keeps a
    // wildcard and does not look further.
    const FormatKey key =
        Key("\"subdescriptors\":[{\"other\":1},{\"avcsubdescriptor\":{\"avcmaximumbitrate\":9}}]");
    EXPECT_FALSE(key.avcMaximumBitRate.IsSet());
}

struct LayoutCase {
    const char* fields;
    // Compared with ValueOf(), so none stands for a key that accepts any layout.
    std::optional<uint32_t> layout;  // none: unset
};

class FormatKeyFrameLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(FormatKeyFrameLayout, MapsTheMxfLayoutToTheEngines) {
    // Both sides are optionals: two empty ones compare equal, which is how the wildcard cases
    // pass.
    EXPECT_EQ(ValueOf(Key(GetParam().fields).frameLayout), GetParam().layout);
}

// The values 0 to 3 each have an engine layout. A value outside the known ones, such as 255, and a
// missing field end up as the same wildcard as the segmented frame.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FormatKeyFrameLayout,
    testing::Values(LayoutCase{"\"framelayout\":0", kFrameLayout_FullFrame},
                    LayoutCase{"\"framelayout\":1", kFrameLayout_SeparateFields},
                    LayoutCase{"\"framelayout\":2", kFrameLayout_SingleField},
                    LayoutCase{"\"framelayout\":3", kFrameLayout_MixedFields},
                    // A segmented frame accepts any layout.
                    LayoutCase{"\"framelayout\":4", std::nullopt},
                    LayoutCase{"\"framelayout\":255", std::nullopt}, LayoutCase{"", std::nullopt}));

// --- the order of writer keys ---

TEST(FormatKeyOrder, PutsUnsetBeforeAbsentBeforeValuesFieldByField) {
    // Listed in the expected order. The first two entries both have an absent id, so the coding
    // decides, and unset goes before a value; the last two agree in id and coding, so the width
    // decides.
    const std::vector<std::string> sorted = {
        "",                                // resolution id absent, coding unset
        Coding(),                          // absent, a coding
        "\"resolutionid\":4",              // 4
        "\"resolutionid\":5",              // 5, coding unset
        "\"resolutionid\":5," + Coding(),  // 5, a coding
        "\"resolutionid\":5," + Coding() + ",\"sampledwidth\":720",
    };
    std::vector<FormatKey> keys;
    // The keys go in backwards, so the test cannot pass unless the sort really moves them.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) keys.push_back(Key(*it));
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(keys.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_TRUE(Equivalent(keys[i], Key(sorted[i]))) << i << ": " << sorted[i];
    }
}

TEST(FormatKeyOrder, OrdersCodingsByTheirFirstPartBeforeTheirLastBytes) {
    // Label bytes 9-12 (the first part) decide before bytes 1-8 (the last).
    const FormatKey low = Key(Coding("urn:smpte:ul:060e2b34.0401010d.04010201.00000000"));
    // Byte 8 is 0D in low and 01 in high, so comparing from byte 1 would give the opposite order.
    // Here 04010201 against 04010202 has to decide first.
    const FormatKey high = Key(Coding("urn:smpte:ul:060e2b34.04010101.04010202.00000000"));
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
}

TEST(FormatKeyOrder, OrdersRatesByTheirExactQuotients) {
    // Near rates are distinct: the tolerance belongs to the search, not to
    // the order, which must stay a strict weak ordering.
    EXPECT_TRUE(Key("\"samplerate\":\"2997/100\"") < Key("\"samplerate\":\"30000/1001\""));
    // 2997/100 is 29.97 and 30000/1001 about 29.97003. Cross-multiplied, 2997 * 1001 = 2999997 is
    // less than 30000 * 100 = 3000000, so the order is strict although the search would accept one
    // for the other.
    EXPECT_FALSE(Key("\"samplerate\":\"30000/1001\"") < Key("\"samplerate\":\"2997/100\""));
    EXPECT_TRUE(
        Equivalent(Key("\"samplerate\":\"30000/1001\""), Key("\"samplerate\":\"60000/2002\"")));
    EXPECT_TRUE(Key("\"samplerate\":\"30000/1001\"") < Key("\"samplerate\":\"30/1\""));
    // A zero denominator is no rate: the entry is a wildcard.
    EXPECT_FALSE(Key("\"samplerate\":\"30/0\"").sampleRate.IsSet());
}

// --- the search ---

// A query as a dynamic compression gives it: 1080 lines of interlaced 4:2:2.
VideoFormatKey DynamicQuery() {
    // Resolution id, picture item pattern and maximum bit rate are left empty. Such a query is
    // refused by entries that have a value in one of these fields, so cases that need them set
    // them.
    VideoFormatKey q;
    q.essenceCoding = kCoding;
    q.sampledWidth = 1920;
    // The coded height, not the 1080 picture lines: 68 rows of 16 lines make 1088.
    q.sampledHeight = 1088;
    q.frameLayout = kFrameLayout_MixedFields;
    q.frameRate = {30000, 1001};
    q.bitsPerComponent = 8;
    q.horizontalSubsampling = 2;
    q.verticalSubsampling = 1;
    return q;
}

// One search: the entries to list, the change to the query and the entry that has to answer.
struct MatchCase {
    const char* name;
    // This order is only for numbering the entries; the test sorts the keys before it searches.
    std::vector<std::string> entries;            // the writer's descriptors, in its order
    // May be null, which leaves the query as DynamicQuery() gives it.
    std::function<void(VideoFormatKey&)> query;  // changes to DynamicQuery()
    int expected;                                // index into entries; -1: no match
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of its raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class FindMatchingFormatKeyTest : public testing::TestWithParam<MatchCase> {};

// The sorted order sets the preference: at each field the wildcard is tried before an equal value.
// If that path fails at a later field, the search goes back and tries the value. With a height of
// 1088 in the query, an entry with any width but height 720 is tried and dropped, and the one with
// 1920 and 1088 is found.
TEST_P(FindMatchingFormatKeyTest, FindsTheFirstAcceptingEntry) {
    const MatchCase& c = GetParam();
    FormatKeyList list;
    for (const std::string& e : c.entries) list.push_back(Key(e));
    // Sorting can move entries away from their index in the case, which is why the hit is compared
    // by key below and not by position.
    std::sort(list.begin(), list.end());
    VideoFormatKey query = DynamicQuery();
    // Calling an empty std::function would throw, hence the test before the call.
    if (c.query) c.query(query);

    const auto found = FindMatchingFormatKey(list.cbegin(), list.cend(), query);
    if (c.expected < 0) {
        // No match is reported as the end of the range that was given.
        EXPECT_EQ(found, list.cend());
        return;
    }
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(found, list.cend());
    EXPECT_TRUE(Equivalent(*found, Key(c.entries[size_t(c.expected)])));
}

// Two cases share this entry: a query with id 4073 finds it, and one without an id is refused by
// it, though the coding is the same in both.
const std::string kRes4073 = "\"resolutionid\":4073," + Coding();

// The names become part of the test names through the lambda at the end, so they must be unique
// and hold only letters, digits and underscores. In the case on earlier fields, both entries would
// accept the query; the second wins because its component width is unset, and that field is
// compared before the horizontal subsampling.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatchingFormatKeyTest,
    testing::Values(
        MatchCase{"CodingOnlyEntryAcceptsAnyRasterRateAndSubsampling",
                  {Coding()},
                  [](VideoFormatKey& q) {
                      // Nearly everything but the coding moves away from DynamicQuery(), and the
                      // entry has to accept it still, since it sets nothing else.
                      q.sampledWidth = 1280;
                      q.sampledHeight = 720;
                      q.frameLayout = kFrameLayout_FullFrame;
                      q.frameRate = {50, 1};
                      q.horizontalSubsampling = q.verticalSubsampling = 1;
                  },
                  0},
        MatchCase{"CodingOnlyEntryRefusesAQueryWithAResolutionId",
                  {Coding()},
                  [](VideoFormatKey& q) { q.resolutionID = 4073; },
                  -1},
        MatchCase{"QueryWithAResolutionIdTakesTheEntryOfThatId",
                  {"\"resolutionid\":4074," + Coding(), kRes4073},
                  [](VideoFormatKey& q) { q.resolutionID = 4073; },
                  1},
        MatchCase{"EntryWithAResolutionIdRefusesAQueryWithout", {kRes4073}, nullptr, -1},
        MatchCase{"OtherCodingDoesNotMatch", {Coding(kOtherCodingUrn)}, nullptr, -1},
        MatchCase{"QueryWithoutCodingTakesOnlyEntriesWithoutOne",
                  {Coding(), "\"sampledwidth\":1920"},
                  [](VideoFormatKey& q) { q.essenceCoding.reset(); },
                  1},
        MatchCase{"NtscRatesWithinAThousandthMatch",
                  {Coding() + ",\"samplerate\":\"30000/1001\""},
                  [](VideoFormatKey& q) {
                      // 29.97 is about 0.00003 from 30000/1001, well within the thousandth.
                      q.frameRate = {2997, 100};
                  },
                  0},
        MatchCase{"RatesFurtherApartDoNotMatch",
                  {Coding() + ",\"samplerate\":\"30000/1001\""},
                  [](VideoFormatKey& q) {
                      // 30 is about 0.03 from 30000/1001, far outside the thousandth, so the two
                      // common rates stay apart.
                      q.frameRate = {30, 1};
                  },
                  -1},
        MatchCase{"WildcardWinsOverAnEqualValue",
                  {Coding() + ",\"sampledwidth\":1920", Coding()},
                  nullptr,
                  1},
        MatchCase{"WildcardThatFailsLaterGivesWayToAnEqualValue",
                  {Coding() + ",\"sampledheight\":720",
                   Coding() + ",\"sampledwidth\":1920,\"sampledheight\":1088"},
                  nullptr,
                  1},
        MatchCase{"EarlierFieldDecidesBeforeLaterOnes",
                  {Coding() + ",\"componentwidth\":8", Coding() + ",\"horizontalsubsampling\":2"},
                  nullptr,
                  1},
        MatchCase{"SegmentedFrameEntryAcceptsAnyLayout",
                  {Coding() + ",\"framelayout\":4"},
                  [](VideoFormatKey& q) { q.frameLayout = kFrameLayout_SeparateFields; },
                  0},
        MatchCase{
            "MixedFieldsEntryAcceptsMixedFields", {Coding() + ",\"framelayout\":3"}, nullptr, 0},
        MatchCase{"MixedFieldsEntryRefusesSeparateFields",
                  {Coding() + ",\"framelayout\":3"},
                  [](VideoFormatKey& q) { q.frameLayout = kFrameLayout_SeparateFields; },
                  -1},
        MatchCase{"QueryWithoutPictureItemPatternRefusesEntriesWithAKind",
                  {Coding() + ",\"nerovaessenceelementsizekind\":{\"asvalue\":1}"},
                  nullptr,
                  -1},
        MatchCase{"PictureItemPatternTakesTheEntryOfEqualKind",
                  {Coding() + ",\"nerovaessenceelementsizekind\":{\"asvalue\":2}",
                   Coding() + ",\"nerovaessenceelementsizekind\":{\"asvalue\":1}"},
                  [](VideoFormatKey& q) { q.pictureItemPattern = 1; },
                  1},
        MatchCase{"MaximumBitRateMatchesAnEqualRate",
                  {Coding() +
                   ",\"subdescriptors\":[{\"avcsubdescriptor\":{\"avcmaximumbitrate\":50000000}}]"},
                  [](VideoFormatKey& q) { q.maxBitRate = 50000000; },
                  0},
        MatchCase{"QueryWithoutMaximumBitRateRefusesEntriesWithOne",
                  {Coding() +
                   ",\"subdescriptors\":[{\"avcsubdescriptor\":{\"avcmaximumbitrate\":50000000}}]"},
                  nullptr,
                  -1},
        MatchCase{"EmptyListHasNoMatch", {}, nullptr, -1}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Three near rates: 299691/10000 and 29971/1000 each lie within a thousandth
// of 30000/1001 (29.97003), but not of each other, so a tolerant order was
// no strict weak ordering and sorting such a list was undefined.
TEST(FindMatchingFormatKey, SearchesTheRateWindowExactRateByExactRate) {
    // The bit count serves as a tag: asking for a certain depth chooses which rate's entries can
    // answer, and so shows which rates the search went through.
    const auto entry = [](const char* rate, int bits) {
        return Key(Coding() + ",\"samplerate\":\"" + rate +
                   "\",\"componentwidth\":" + std::to_string(bits));
    };
    FormatKeyList list;
    // Many entries of each rate, in a shuffled order, so the sort's
    // comparisons cross every pair of rates.
    for (int round = 0; round < 12; ++round) {
        list.push_back(entry("29971/1000", 8));
        // The same rate and depth as 30000/1001 but not reduced, so the two spellings have to sort
        // together as equivalent keys.
        list.push_back(entry("60000/2002", 12));
        list.push_back(entry("299691/10000", 10));
        list.push_back(entry("30000/1001", 12));
        list.push_back(entry("2997/100", 14));
        // Has the same depth as 29971/1000, so only the rate can tell these two groups apart.
        list.push_back(entry("30/1", 8));
    }
    std::sort(list.begin(), list.end());
    // The search relies on this order, so there is no point in going on if the sort did not
    // produce it.
    ASSERT_TRUE(std::is_sorted(list.begin(), list.end()));

    struct Case {
        codecs::rational_t rate;
        uint8_t bits;
        // None means that no entry may be found.
        std::optional<codecs::rational_t> expected;  // the rate of the hit
    };
    // The outer rates lie about 0.0009 below and 0.001 above 30000/1001, but 0.0019 from each
    // other. So 30000/1001 at 8 bits reaches 29971/1000, while 299691/10000 at 8 bits finds
    // nothing: the entries of that depth are at 29.971 and 30.
    const Case cases[] = {
        // The window of 30000/1001 holds 29.9691, 29.97, 29.97003 and 29.971:
        // each exact rate is tried in order, the first hit wins.
        {{30000, 1001}, 8, codecs::rational_t{29971, 1000}},
        {{30000, 1001}, 10, codecs::rational_t{299691, 10000}},
        {{30000, 1001}, 12, codecs::rational_t{30000, 1001}},
        {{30000, 1001}, 14, codecs::rational_t{2997, 100}},
        // 29.9691 is more than a thousandth from 29.971: not in its window.
        {{299691, 10000}, 8, std::nullopt},
        {{29971, 1000}, 10, std::nullopt},
        {{30, 1}, 8, codecs::rational_t{30, 1}},
        {{30, 1}, 12, std::nullopt},
        // A query without a rate takes only entries without one.
        {{30, 0}, 8, std::nullopt},
    };
    for (const Case& c : cases) {
        VideoFormatKey query = DynamicQuery();
        // The entries set only coding, rate and depth, so the raster and subsampling left over
        // from DynamicQuery() meet wildcards and do not affect the result.
        query.frameRate = c.rate;
        query.bitsPerComponent = c.bits;
        const auto found = FindMatchingFormatKey(list.cbegin(), list.cend(), query);
        const std::string what = std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den) +
                                 " bits " + std::to_string(c.bits);
        if (!c.expected) {
            EXPECT_EQ(found, list.cend()) << what;
            // Goes on with the next case, as there is no hit to look into.
            continue;
        }
        ASSERT_NE(found, list.cend()) << what;
        ASSERT_TRUE(found->sampleRate.HasValue());
        // The same exact rate (60000/2002 is 30000/1001).
        const codecs::rational_t hit = found->sampleRate.GetValue();
        // Compares quotients by cross-multiplying, so that either spelling passes: 60000 * 1001
        // and 30000 * 2002 are both 60060000. The products need 64 bits, since 299691 * 10000 is
        // already more than a signed 32-bit integer holds.
        EXPECT_EQ(int64_t(hit.num) * c.expected->den, int64_t(c.expected->num) * hit.den) << what;
        EXPECT_EQ(ValueOf(found->componentWidth), c.bits) << what;
    }

    // A rate wildcard accepts the query without a rate.
    list.push_back(Key(Coding() + ",\"componentwidth\":8"));
    // The new entry was appended at the end, but its unset rate belongs before the entries with
    // rates, so the list has to be sorted again.
    std::sort(list.begin(), list.end());
    VideoFormatKey none = DynamicQuery();
    // A zero denominator is how a query says that it has no rate.
    none.frameRate = {30, 0};
    const auto wildcard = FindMatchingFormatKey(list.cbegin(), list.cend(), none);
    ASSERT_NE(wildcard, list.cend());
    EXPECT_FALSE(wildcard->sampleRate.IsSet());
}

TEST(FindMatchingFormatKey, SearchesOnlyTheGivenRange) {
    FormatKeyList list = {Key(Coding()), Key(Coding() + ",\"sampledwidth\":1920")};
    // The unset width goes first, so the coding-only entry is at the front and the one with 1920
    // is second.
    std::sort(list.begin(), list.end());
    // Without the wildcard entry at the front, the equal one answers.
    const auto found = FindMatchingFormatKey(list.cbegin() + 1, list.cend(), DynamicQuery());
    // Shows that the search does not look before the first iterator, where the wildcard entry
    // would have been preferred.
    EXPECT_EQ(found, list.cbegin() + 1);
    // An empty range gives back its own end, here the same as begin, even though the list has
    // entries that would match.
    EXPECT_EQ(FindMatchingFormatKey(list.cbegin(), list.cbegin(), DynamicQuery()), list.cbegin());
}

// --- the query of a destination's compression ---

uint32_t Forge(const char* preset, uint32_t width, uint32_t height, bool interlaced,
               codecs::rational_t rate) {
    // Collects the picture's size, scan and rate in a dictionary node made with the configured
    // component factory. The preset supplies the rest of the compression.
    auto node = codecs::ctnode(
        NUXPtr<INUXComponentFactory>(KOVWrapper::Config::Instance().GetComponentFactory()), 0, 0);
    codecs::ctdict_set(node, "image_width", width);
    codecs::ctdict_set(node, "image_height", height);
    codecs::ctdict_set(node, "interlaced", uint8_t(interlaced));
    codecs::ctdict_set(node, "frame_rate", rate);
    // The node must be complete by now, as it is handed over together with the preset. The result
    // is the id that DynamicCompression() takes; the caller checks it for zero first.
    return KOVWrapper::ForgeEncodeOP(preset, node.Get());
}

// The fields of a query, all but the resolution id.
struct QueryFields {
    _nuxUID coding;
    uint64_t width;
    // Coded lines of one field for separate fields, of the whole frame for mixed fields: 1080i is
    // 544 in the first form and 1088 in the second.
    uint64_t height;
    uint32_t layout;
    // Compared part by part, so here 2997/100 and 30000/1001 count as different.
    codecs::rational_t rate;
    std::optional<uint8_t> pattern;
    uint8_t bits;
    uint64_t horizontal;
    uint64_t vertical;
    // The dynamic cases expect a rate from the preset, the legacy ones expect none.
    std::optional<uint64_t> maxBitRate;
};

// Uses only non-fatal checks, so one run shows every field that differs.
void ExpectQuery(const VideoFormatKey& q, const QueryFields& e) {
    // Building a query from a compression leaves the id empty. Code that looks for an entry with
    // an id has to set it afterwards.
    EXPECT_FALSE(q.resolutionID.has_value());
    EXPECT_EQ(q.essenceCoding, std::optional<_nuxUID>(e.coding));
    EXPECT_EQ(q.sampledWidth, e.width);
    EXPECT_EQ(q.sampledHeight, e.height);
    EXPECT_EQ(q.frameLayout, e.layout);
    EXPECT_EQ(q.frameRate.num, e.rate.num);
    EXPECT_EQ(q.frameRate.den, e.rate.den);
    EXPECT_EQ(q.pictureItemPattern, e.pattern);
    EXPECT_EQ(q.bitsPerComponent, std::optional<uint8_t>(e.bits));
    EXPECT_EQ(q.horizontalSubsampling, e.horizontal);
    EXPECT_EQ(q.verticalSubsampling, e.vertical);
    EXPECT_EQ(q.maxBitRate, e.maxBitRate);
}

// The AAF-order id of 06.0E.2B.34.04.01.01.<v>.04.01.02.02.<b13-b16>.
constexpr _nuxUID Label(uint8_t version, uint8_t b13, uint8_t b14, uint8_t b15, uint8_t b16) {
    // Each pair is joined with the higher byte first: 0x01 and 0x04 give 0x0104. The shift is done
    // in int, and braces do not allow narrowing, so the explicit uint16_t is needed.
    return {0x04010202,
            uint16_t(b13 << 8 | b14),
            uint16_t(b15 << 8 | b16),
            {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version}};
}

struct DynamicCase {
    const char* preset;
    // The picture's size as given to Forge(); the expected query may hold a larger coded height.
    uint32_t width, height;
    bool interlaced;
    codecs::rational_t rate;
    QueryFields expected;
};

void PrintTo(const DynamicCase& c, std::ostream* os) {
    *os << c.preset << (c.interlaced ? " interlaced" : " progressive");
}

class VideoFormatKeyOfDynamic : public testing::TestWithParam<DynamicCase> {};

TEST_P(VideoFormatKeyOfDynamic, DescribesTheCompression) {
    const DynamicCase& c = GetParam();
    const uint32_t vcid = Forge(c.preset, c.width, c.height, c.interlaced, c.rate);
    // Zero means that no compression was made for the preset, and there is nothing to describe.
    ASSERT_NE(vcid, 0u);
    ExpectQuery(VideoFormatKey(KOVWrapper::DynamicCompression(vcid)), c.expected);
}

// The expected values follow the order of the fields in QueryFields. MPEG-2 turns 1080 interlaced
// lines into 1088, while the hexr preset keeps 1080 even when interlaced, and only the hexr cases
// expect a picture item pattern.
INSTANTIATE_TEST_SUITE_P(Presets, VideoFormatKeyOfDynamic,
                         testing::Values(
                             // Mixed fields: twice the field's 544 coded lines.
                             DynamicCase{"m2v/xdcam/hd422/50",
                                         1920,
                                         1080,
                                         true,
                                         {30000, 1001},
                                         {Label(0x0D, 0x01, 0x01, 0, 0),
                                          1920,
                                          1088,
                                          kFrameLayout_MixedFields,
                                          {30000, 1001},
                                          std::nullopt,
                                          8,
                                          2,
                                          1,
                                          50000000}},
                             DynamicCase{"m2v/xdcam/ex/35",
                                         1280,
                                         720,
                                         false,
                                         {60000, 1001},
                                         {Label(0x0D, 0x01, 0x01, 0, 0),
                                          1280,
                                          720,
                                          kFrameLayout_FullFrame,
                                          {60000, 1001},
                                          std::nullopt,
                                          8,
                                          2,
                                          2,
                                          35000000}},
                             DynamicCase{"hexr/hq",
                                         1920,
                                         1080,
                                         false,
                                         {25, 1},
                                         {Label(0x0D, 0x03, 0x01, 0, 0),
                                          1920,
                                          1080,
                                          kFrameLayout_FullFrame,
                                          {25, 1},
                                          1,
                                          10,
                                          2,
                                          1,
                                          220000000}},
                             DynamicCase{"hexr/444",
                                         1920,
                                         1080,
                                         true,
                                         {30000, 1001},
                                         {Label(0x0D, 0x05, 0x01, 0, 0),
                                          1920,
                                          1080,
                                          kFrameLayout_MixedFields,
                                          {30000, 1001},
                                          1,
                                          12,
                                          1,
                                          1,
                                          440000000}}));

struct LegacyCase {
    uint32_t vcid;
    // Needed besides the id, since one id can stand for several codings: 160 gives a different
    // label and height for PAL and NTSC.
    videoFormat_t videoFormat;
    // The project's rate as a double, from which the query has to make a fraction.
    double targetRate;
    QueryFields expected;
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << "VCID " << c.vcid; }

class VideoFormatKeyOfLegacy : public testing::TestWithParam<LegacyCase> {};

TEST_P(VideoFormatKeyOfLegacy, DescribesTheCompressionInTheProject) {
    const LegacyCase& c = GetParam();
    const VCInfo* info = VCInfo::Get(c.vcid, c.videoFormat);
    // Fatal, because info is dereferenced below.
    ASSERT_NE(info, nullptr);
    QelTargetFormat target;
    target.trueRate = c.targetRate;
    target.videoFormat = c.videoFormat;
    ExpectQuery(VideoFormatKey(*info, target), c.expected);
}

// The queries are expected to hold this as 2997/100. That still finds entries written as
// 30000/1001, because the search allows a difference of a thousandth.
constexpr double kNtsc = 30000.0 / 1001.0;

// Interlaced formats are described by separate fields here, so the heights are those of one field,
// while 720p keeps its full 720 lines. Widths are the coded ones, such as 960 for DV100 at 720p.
INSTANTIATE_TEST_SUITE_P(Compressions, VideoFormatKeyOfLegacy,
                         testing::Values(
                             // 422P@HL long GOP, separate fields of 544 lines; 29.97 as 2997/100.
                             LegacyCase{4073,
                                        kVideoFormat_1080i,
                                        kNtsc,
                                        {Label(0x03, 0x01, 0x04, 0x03, 0x00),
                                         1920,
                                         544,
                                         kFrameLayout_SeparateFields,
                                         {2997, 100},
                                         std::nullopt,
                                         8,
                                         2,
                                         1,
                                         std::nullopt}},
                             // MP@HL long GOP, 4:2:0.
                             LegacyCase{4089,
                                        kVideoFormat_720p,
                                        25.0,
                                        {Label(0x03, 0x01, 0x03, 0x03, 0x00),
                                         1280,
                                         720,
                                         kFrameLayout_FullFrame,
                                         {25, 1},
                                         std::nullopt,
                                         8,
                                         2,
                                         2,
                                         std::nullopt}},
                             // D-10 50: 625/50 and 525/60.
                             LegacyCase{160,
                                        kVideoFormat_PAL,
                                        25.0,
                                        {Label(0x01, 0x01, 0x02, 0x01, 0x01),
                                         720,
                                         304,
                                         kFrameLayout_SeparateFields,
                                         {25, 1},
                                         std::nullopt,
                                         8,
                                         2,
                                         1,
                                         std::nullopt}},
                             LegacyCase{160,
                                        kVideoFormat_NTSC,
                                        kNtsc,
                                        {Label(0x01, 0x01, 0x02, 0x01, 0x02),
                                         720,
                                         256,
                                         kFrameLayout_SeparateFields,
                                         {2997, 100},
                                         std::nullopt,
                                         8,
                                         2,
                                         1,
                                         std::nullopt}},
                             // IEC DV: 4:1:1 at 525/60, 4:2:0 at 625/50.
                             LegacyCase{140,
                                        kVideoFormat_NTSC,
                                        kNtsc,
                                        {Label(0x01, 0x02, 0x01, 0x01, 0x00),
                                         720,
                                         240,
                                         kFrameLayout_SeparateFields,
                                         {2997, 100},
                                         std::nullopt,
                                         8,
                                         4,
                                         1,
                                         std::nullopt}},
                             LegacyCase{141,
                                        kVideoFormat_PAL,
                                        25.0,
                                        {Label(0x01, 0x02, 0x01, 0x02, 0x00),
                                         720,
                                         288,
                                         kFrameLayout_SeparateFields,
                                         {25, 1},
                                         std::nullopt,
                                         8,
                                         2,
                                         2,
                                         std::nullopt}},
                             // DV100 takes the project's rate (29.97), not its table's 59.94.
                             LegacyCase{2402,
                                        kVideoFormat_720p,
                                        kNtsc,
                                        {Label(0x01, 0x02, 0x02, 0x07, 0x00),
                                         960,
                                         720,
                                         kFrameLayout_FullFrame,
                                         {2997, 100},
                                         std::nullopt,
                                         8,
                                         2,
                                         1,
                                         std::nullopt}}));

TEST(SubsamplingFactors, GiveTheFactorsOfEachKind) {
    using Factors = std::pair<uint64_t, uint64_t>;
    // The pair is horizontal, then vertical: how many luma samples share one chroma sample in each
    // direction. 4:1:1 gives (4, 1) and 4:2:0 gives (2, 2).
    EXPECT_EQ(FdKey::SubsamplingFactors(kChroma_444), Factors(1, 1));
    EXPECT_EQ(FdKey::SubsamplingFactors(kChroma_411), Factors(4, 1));
    EXPECT_EQ(FdKey::SubsamplingFactors(kChroma_420), Factors(2, 2));
    EXPECT_EQ(FdKey::SubsamplingFactors(kChroma_422), Factors(2, 1));
}

TEST(SubsamplingFactors, ReportAnUnknownKindAndGiveZeros) {
    // Lets the call return after its assertion, so that both the result and the recorded assertion
    // can be checked.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    EXPECT_EQ(FdKey::SubsamplingFactors(4), std::make_pair(uint64_t(0), uint64_t(0)));
    const auto assertions = qelsim::Assertions();
    // Fatal, because the checks below read the first element.
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_EQ(assertions[0].condition, "FALSE");
    EXPECT_NE(assertions[0].file.find("FdKey"), std::string::npos);
}

// --- a writer's list, end to end ---

TEST(SupportedFormats, AcceptLegacyAndDynamicDestinationsOfTheWritersFormats) {
    // As a writer lists them: XDCAM HD422 50 by its resolution id, and any
    // picture of the toolkit's MPEG-2 coding.
    const std::string json = std::string("[") +
                             "{\"descriptor\":{\"resolutionid\":4073,"
                             "\"compression\":\"urn:smpte:ul:060e2b34.04010103.04010202.01040300\","
                             "\"sampledwidth\":1920,\"sampledheight\":544,\"framelayout\":1,"
                             "\"samplerate\":\"30000/1001\"}}," +
                             "{\"descriptor\":{" + Coding() + "}}]";
    std::vector<std::shared_ptr<FormatDescriptor::Wrapper>> descriptors;
    ASSERT_TRUE(FormatDescriptor::JsonArrayToFD(U16(json), descriptors));
    FormatKeyList list;
    // Each key is built in place from the parsed descriptor, the same way as Key() does it.
    for (const auto& fd : descriptors) list.emplace_back(fd);
    std::sort(list.begin(), list.end());

    QelTargetFormat target;  // 1080i 29.97
    VideoFormatKey legacy(*VCInfo::Get(4073, kVideoFormat_1080i), target);
    // The constructor leaves the id empty, and without it the 4073 entry would refuse the query.
    // The other fields agree as well: separate fields of 544 lines, and 2997/100 against the
    // entry's 30000/1001 within the tolerance.
    legacy.resolutionID = 4073;
    const auto byId = FindMatchingFormatKey(list.cbegin(), list.cend(), legacy);
    ASSERT_NE(byId, list.cend());
    EXPECT_EQ(ValueOf(byId->resolutionID), 4073u);

    // Another legacy compression is not in the list.
    VideoFormatKey other(*VCInfo::Get(4074, kVideoFormat_1080i), target);
    // The first entry has another id, and the coding-only one has an absent id, which refuses any
    // query with an id, so nothing is left to match.
    other.resolutionID = 4074;
    EXPECT_EQ(FindMatchingFormatKey(list.cbegin(), list.cend(), other), list.cend());

    // A dynamic compression has no resolution id, so the 4073 entry is out and the query has to be
    // matched by its coding.
    const uint32_t vcid = Forge("m2v/xdcam/hd422/50", 1920, 1080, true, {30000, 1001});
    const auto byCoding = FindMatchingFormatKey(
        list.cbegin(), list.cend(), VideoFormatKey(KOVWrapper::DynamicCompression(vcid)));
    ASSERT_NE(byCoding, list.cend());
    // The absent id tells that the coding-only entry answered.
    EXPECT_TRUE(byCoding->resolutionID.IsAbsent());
}

}  // namespace
