// qelhost captions as a person runs it: the caption file it writes and the
// ANC data it imports back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Process.h"
#include "support/TempDir.h"

#include "RunQelhost.h"

namespace {

TEST(QelhostCaptions, ExportsACaptionFileAndImportsTheSameElementsBack) {
    for (const char* rate : {"25", "29.97"}) {
        SCOPED_TRACE(rate);
        TempDir dir;
        const std::string file = dir / "clip.qcc";
        const auto run = qeltest::RunQelhost(
            {"captions", "--out", file, "--frames", "12", "--rate", rate});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("exported 12 frames of captions to " + file), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("12 of 12 frames carry the same 436M elements"), std::string::npos)
            << run.out;
        EXPECT_TRUE(std::filesystem::exists(file));
    }
}

}  // namespace
