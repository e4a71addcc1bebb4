/*
 * Checks which strings the file-name validator accepts, as full paths and as bare names. A table
 * of names, each with a kind and the expected verdict, drives one parameterized test, while a
 * second test probes the length limit and a null pointer. The kinds differ in what they allow:
 * ".." passes as a step inside a full path but not as a file name.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/AWinFileSystemObject.h"

namespace {

struct NameCase {
    const char* name;
    // The verdict depends on it: "clip.ryd" passes as kName and is refused with 3.
    int32_t kind;
    bool valid;
};

class IsValidFilenameCases : public testing::TestWithParam<NameCase> {};

TEST_P(IsValidFilenameCases, AcceptsWhatTheHostCouldCreate) {
    EXPECT_EQ(AWinFileSystemObject::IsValidFilename(GetParam().name, GetParam().kind),
              GetParam().valid)
        << GetParam().name;
}

constexpr int32_t kPath = AWinFileSystemObject::kFullPath;
constexpr int32_t kName = AWinFileSystemObject::kFileName;

INSTANTIATE_TEST_SUITE_P(
    Names, IsValidFilenameCases,
    testing::Values(NameCase{"E:\\Clips\\Tape 1.ryd", kPath, true},
                    NameCase{"/tmp/qel/clip.ryd", kPath, true},
                    NameCase{"E:\\Clips\\..\\clip.ryd", kPath, true},
                    NameCase{"clip.ryd", kName, true}, NameCase{"E:\\Clips\\a?b.ryd", kPath, false},
                    NameCase{"E:\\Cl|ips\\ab.ryd", kPath, false},
                    NameCase{"/tmp/a:b", kPath, false}, NameCase{"/tmp/name.", kPath, false},
                    NameCase{"/tmp/name ", kPath, false}, NameCase{"/tmp//x", kPath, false},
                    NameCase{"/tmp/", kPath, false}, NameCase{"", kPath, false},
                    NameCase{"..", kName, false}, NameCase{"a/b", kName, false},
                    NameCase{"tab\there", kName, false}, NameCase{"clip.ryd", 3, false}));

TEST(IsValidFilename, RefusesNamesLongerThanTheHostTakes) {
    // The slash counts towards the limit: 1 + 258 = 259 characters pass, and one more makes 260,
    // which is refused.
    const std::string longest = "/" + std::string(258, 'a');
    EXPECT_TRUE(AWinFileSystemObject::IsValidFilename(longest.c_str(), kPath));
    EXPECT_FALSE(AWinFileSystemObject::IsValidFilename((longest + "a").c_str(), kPath));
    EXPECT_FALSE(AWinFileSystemObject::IsValidFilename(nullptr, kPath));
}

}  // namespace
