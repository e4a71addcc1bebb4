#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "TSStreams.h"
#include "tslib/DVPKAuxWriter.h"
#include "tslib/HDVAuxRead.h"
#include "tslib/PictureEdit.h"

using namespace NS_ParseTS3;

namespace {

uint8_t* FindPictureStartCodeIn(std::vector<uint8_t>& unit) {
    for (size_t i = 14; i + 4 <= unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && unit[i + 3] == 0)
            return &unit[i];
    }
    return nullptr;
}

MPEG2SequenceInfo Sequence720p(uint8_t frameRateCode) {
    MPEG2SequenceInfo s{};
    s.HorizontalSize = 1280;
    s.VerticalSize = 720;
    s.FrameRateCode = frameRateCode;
    s.AspectRatioInformation = 3;
    return s;
}

TEST(DVPKAuxWriter, RefusesOtherMuxTypesAndFormats) {
    C_DVPKAuxWriter w;
    EXPECT_EQ(w.Configure({1, 8, nullptr, nullptr, Sequence720p(1)}), E_INVALIDARG);
    EXPECT_EQ(w.Configure({1, 9, nullptr, nullptr, Sequence720p(8)}), E_INVALIDARG);  // 60 Hz
    for (const auto& [code, format] : {std::pair{1, 2u}, {3, 1u}, {4, 3u}, {6, 6u}, {7, 7u}}) {
        ASSERT_EQ(w.Configure({1, 12, nullptr, nullptr, Sequence720p(uint8_t(code))}), S_OK);
        EXPECT_EQ(w.FormatCode(), format);
    }
}

// A 23.976 stream's list: the recording time moves on by the I picture's
// time, and a pulled-down progressive I picture sets the list's flag bit 2.
TEST(DVPKAuxWriter, ListsTheRecordingTimeOfEachIPicture) {
    const uint8_t date[7] = {31, 12, 26, 23, 59, 59, 1};
    C_DVPKAuxWriter w;
    ASSERT_EQ(w.Configure({1, 12, date, nullptr, Sequence720p(1)}), S_OK);
    // The engine's first 720p 23.976 picture, flagged as a progressive frame
    // shown for three fields, behind a 14-byte PES header.
    std::vector<uint8_t> unit(14, 0);
    const auto pictures = tstest::EncodePictures(qelsim::HdvSettings(720, 24000, 1001), 1);
    ASSERT_FALSE(pictures.empty());
    unit.insert(unit.end(), pictures[0].bytes.begin(), pictures[0].bytes.end());
    uint8_t* picture = FindPictureStartCodeIn(unit);
    ASSERT_NE(picture, nullptr);
    uint32_t left = 0;
    uint8_t* pce =
        FindPictureCodingExtension(picture, uint32_t(unit.data() + unit.size() - picture), &left);
    ASSERT_NE(pce, nullptr);
    const uint8_t flags[4] = {kFlagSet, kFlagSet, kFlagSet, kFlagKeep};
    ASSERT_EQ(PatchPictureCodingExtension(pce, left, flags), S_OK);
    TSMuxUnit mux{};
    mux.Data = unit.data();
    mux.Length = uint32_t(unit.size());
    mux.PESHeaderLength = 14;
    ASSERT_EQ(w.OnIPicture(unit.data(), uint32_t(unit.size()), &mux, 24), S_OK);
    EXPECT_EQ(mux.StartContext, &w);
    EXPECT_NE(mux.Start, nullptr);

    uint8_t list[64];
    uint32_t n = 0;
    ASSERT_TRUE(w.BuildPackList(list, sizeof list, &n));
    DVPKRecord r{};
    ASSERT_EQ(ParseDVPKList(&r, list, n), S_OK);
    EXPECT_EQ(r.Flags & 4, 4);  // list flag byte bit 5: the pulled-down frame
    AuxDateTime t{};
    ASSERT_EQ(GetAuxDateTime(r, &t), S_OK);
    // 24 x 1001/24000 s + 0.5, truncated: one second past 23:59:59 on 31 Dec.
    EXPECT_EQ((std::vector<uint8_t>{t.Year, t.Month, t.Day, t.Hours, t.Minutes, t.Seconds}),
              (std::vector<uint8_t>{27, 1, 1, 0, 0, 0}));

    // A picture shown once: the flag goes again.
    const uint8_t once[4] = {kFlagKeep, kFlagClear, kFlagKeep, kFlagKeep};
    ASSERT_EQ(PatchPictureCodingExtension(pce, left, once), S_OK);
    ASSERT_EQ(w.OnIPicture(unit.data(), uint32_t(unit.size()), &mux, 0), S_OK);
    ASSERT_TRUE(w.BuildPackList(list, sizeof list, &n));
    ASSERT_EQ(ParseDVPKList(&r, list, n), S_OK);
    EXPECT_EQ(r.Flags & 4, 0);
    ASSERT_EQ(GetAuxDateTime(r, &t), S_OK);
    EXPECT_EQ(t.Seconds, 59);

    // Onto the core's first private queue, once it is on, while it has room.
    C_TSMuxCore core;
    ASSERT_EQ(w.Configure({1, 12, date, &core, Sequence720p(1)}), S_OK);
    EXPECT_EQ(w.EmitAt(1000), E_UNEXPECTED);
    const PrivateStreamConfig queue{3842, 2};
    ASSERT_EQ(core.SetPrivateStream(1, &queue), S_OK);
    EXPECT_EQ(w.EmitAt(1000), S_OK);
    EXPECT_EQ(w.EmitAt(2000), S_OK);
    EXPECT_EQ(w.EmitAt(3000), E_OUTOFMEMORY);
}

}  // namespace
