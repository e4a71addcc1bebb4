#pragma once

// Concrete behaviours for tests: the operations a test does not exercise do
// nothing (and succeed), the fields are open to the test.

#include <string>

#include <gtest/gtest.h>

#include "qelsim/Console.h"
#include "qelsim/Dialog.h"

#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"
#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"

namespace ixatest {

#define IXATEST_QUIET_SLOTS                                                  \
    void CreateWriteSessions(WriteSessionList*, WritebackTexts*) override {} \
    bool OpenMediaWriter(WriteSession*) override { return true; }            \
    void AddClipsAndBeginWrite(WriteSession*) override {}                    \
    bool ResolveCompression(WriteSession*) override { return true; }

#define IXATEST_QUIET_FILE_SLOTS                                              \
    IXATEST_QUIET_SLOTS                                                       \
    void GetExportRanges(std::vector<ExportRange>*, ATrackGroup*) override {} \
    void GetPartialReplacementRange(PartialReplacementRange*) override {}

class TestFileBehavior : public FileWritebackBehavior {
public:
    using FileWritebackBehavior::FileWritebackBehavior;
    IXATEST_QUIET_FILE_SLOTS

    using FileWritebackBehavior::allowOverwrite;
    using FileWritebackBehavior::applyBoundsMask;
    using FileWritebackBehavior::enabledTracksOnly;
    using FileWritebackBehavior::forceEncode;
    using FileWritebackBehavior::keepDisabledAudio;
    using FileWritebackBehavior::nonstandardAvcSplicing;
    using FileWritebackBehavior::partialReplacement;
    using FileWritebackBehavior::useMarks;
    using FileWritebackBehavior::writerUID;
};

class TestXdcamBehavior : public XdcamWritebackBehavior {
public:
    using XdcamWritebackBehavior::XdcamWritebackBehavior;
    IXATEST_QUIET_FILE_SLOTS

    using XdcamWritebackBehavior::allowOverwrite;
    using XdcamWritebackBehavior::enabledTracksOnly;
    using XdcamWritebackBehavior::forceEncode;
    using XdcamWritebackBehavior::keepDisabledAudio;
    using XdcamWritebackBehavior::nonstandardAvcSplicing;
    using XdcamWritebackBehavior::secondFlag;
    using XdcamWritebackBehavior::useMarks;
    using XdcamWritebackBehavior::writerUID;
};

class TestVolumeBehavior : public VolumeWritebackBehavior {
public:
    using VolumeWritebackBehavior::VolumeWritebackBehavior;
    IXATEST_QUIET_SLOTS
    void CollectFullSequences(WriteSession*, WritebackTexts*) override {}
    void OnSessionCompleted(WriteSession*) override {}
    void OnWritebackSucceeded() override {}
};

#undef IXATEST_QUIET_FILE_SLOTS
#undef IXATEST_QUIET_SLOTS

// A file behaviour with the send-to-playback flags, for writer writerUID.
inline TestFileBehavior MakeFileBehavior(AComposition* composition, const _nuxUID& writerUID,
                                         const PartialReplacementSettings* settings = nullptr) {
    return TestFileBehavior(composition, writerUID, u"/tmp/out", u"clip", u"", false, false, true,
                            false, AttrBoundsBox{}, true, true, false, settings);
}

// The behaviour reported message and nothing else: it is its error text, the
// console's only line and the only dialog, with "OK".
inline void ExpectReportedOnly(const WritebackBehavior& behavior, const std::string& message) {
    EXPECT_EQ(behavior.GetErrorText(), message);
    EXPECT_EQ(qelsim::ConsoleText(), message + "\n");
    const auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, message);
    EXPECT_EQ(dialogs[0].buttons, "OK");
    EXPECT_EQ(dialogs[0].defaultButton, 1);
}

}  // namespace ixatest
