/*
 * Gives the export tests their shared tools: behaviours that can be instantiated with the session
 * steps stubbed out, builders for scripted writer parameters, and readers that turn recorded
 * calls, AAF files and dialogs into comparable values. The stubs leave the resolving steps of the
 * real classes in place, so a test can call those on a session it filled itself. IxaUtilLibraryUp
 * and IxaUtilLibraryDown bracket a test, because the library's state is shared by the whole
 * process.
 */
#pragma once

// Concrete behaviours for tests: the operations a test does not exercise do
// nothing (and succeed), the fields are open to the test.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"
#include "ixa/IXAAAFObjects.h"
#include "nux/INUXValue.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Nux.h"
#include "qelsim/ProjectType.h"

#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"
#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"
#include "ixautil/IXAUtilLib.h"
#include "ixautil/IXAUtilLibState.h"

namespace ixatest {

// Expanded inside a class body, so the overrides take the access level in force there. A test that
// needs the real session steps has to use the library's class itself, as the behaviour table does.
#define IXATEST_QUIET_SLOTS                                                  \
    void CreateWriteSessions(WriteSessionList*, WritebackTexts*) override {} \
    bool OpenMediaWriter(WriteSession*) override { return true; }            \
    void AddClipsAndBeginWrite(WriteSession*) override {}

// Adds the two range operations, which the volume behaviour's test class does without.
#define IXATEST_QUIET_FILE_SLOTS                                              \
    IXATEST_QUIET_SLOTS                                                       \
    void GetExportRanges(std::vector<ExportRange>*, ATrackGroup*) override {} \
    void GetPartialReplacementRange(PartialReplacementRange*) override {}

// The using declarations in the public part make the named members accessible from a test; members
// not named keep the access they have in the base class.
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

// Takes the shorter macro and stubs three further operations, for full sequences and for the end
// of the writeback, by hand.
class TestVolumeBehavior : public VolumeWritebackBehavior {
public:
    using VolumeWritebackBehavior::VolumeWritebackBehavior;
    IXATEST_QUIET_SLOTS
    void CollectFullSequences(WriteSession*, WritebackTexts*) override {}
    void OnSessionCompleted(WriteSession*) override {}
    void OnWritebackSucceeded() override {}
};

// A custom project of that raster, 25 progressive frames a second.
inline void SetCustomProject(int32_t width, int32_t height, videoFormat_t videoFormat) {
    qelsim::SetProjectType(kProjType_Custom);
    QelTargetFormat project;
    project.trueRate = 25.0;
    project.rasterWidth = width;
    project.rasterHeight = height;
    project.scanKind = 1;
    project.videoFormat = videoFormat;
    qelsim::SetTargetFormat(project);
}

// Writer parameter values of each type.
inline qelsim::IxaParameter SInt32(int32_t v) {
    return {NUXTypeID_SInt32, qelsim::NuxUInt32Bytes(static_cast<uint32_t>(v))};
}
inline qelsim::IxaParameter UInt32(uint32_t v) {
    return {NUXTypeID_UInt32, qelsim::NuxUInt32Bytes(v)};
}
inline qelsim::IxaParameter Bool(bool v) {
    return {NUXTypeID_Boolean, qelsim::NuxUInt32Bytes(v ? 1 : 0)};
}
inline qelsim::IxaParameter UID(const _nuxUID& id) {
    return {NUXTypeID_UID, qelsim::NuxUIDBytes(id)};
}
inline qelsim::IxaParameter Text(const std::string& text) {
    return {NUXTypeID_UTF8String, qelsim::NuxTextBytes(text)};
}
inline qelsim::IxaParameter Array(const std::vector<int32_t>& values) {
    // An array value starts with the length of its data in bytes, not with the number of elements.
    // {30000, 1001} gives 8 followed by the two numbers, 12 bytes in all.
    std::vector<uint8_t> bytes = qelsim::NuxUInt32Bytes(uint32_t(values.size() * 4));
    for (int32_t v : values) {
        const auto b = qelsim::NuxUInt32Bytes(static_cast<uint32_t>(v));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return {NUXTypeID_Array32, bytes};
}

// The IXA utility library, which texts of writers' values need, is up for a
// test (from a clean state) and down after it.
inline void IxaUtilLibraryDown() {
    IXAUtilLibUninitialize();
    // Clears the count outright, so that the next Init starts from zero however many uses an
    // earlier test left behind.
    IXAUtilLibGetState().useCount = 0;
}
inline void IxaUtilLibraryUp() {
    // The ASSERTs end this helper alone. A SetUp that goes on to do more has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    NUXPtr<INUXComponentFactory> host;
    ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, host.OutVoid()), NUX_S_OK);
    IxaUtilLibraryDown();
    ASSERT_EQ(IXAUtilLibInit(host.Get()), NUX_S_OK);
}

#undef IXATEST_QUIET_FILE_SLOTS
#undef IXATEST_QUIET_SLOTS

// A file behaviour with the send-to-playback flags, for writer writerUID.
inline TestFileBehavior MakeFileBehavior(AComposition* composition, const _nuxUID& writerUID,
                                         const PartialReplacementSettings* settings = nullptr) {
    return TestFileBehavior(composition, writerUID, u"/tmp/out", u"clip", u"", false, false, true,
                            false, AttrBoundsBox{}, true, true, false, settings);
}

// Every writer and engine call as "<call> <detail>", in order.
inline std::vector<std::string> IxaCallLines() {
    std::vector<std::string> lines;
    for (const auto& call : qelsim::IxaCalls()) {
        // A call without detail gets no trailing space, so it compares equal to a bare name such
        // as SetValues.
        lines.push_back(std::string(qelsim::IxaCallName(call.call)) +
                        (call.detail.empty() ? "" : " " + call.detail));
    }
    return lines;
}

// What a file mob of an AAF file describes, with the file's own values.
struct FileMobSeen {
    // afd stays empty both for a descriptor that is not a picture and for a picture that carries
    // no such value.
    AMediaDesc* media = nullptr;
    std::optional<uint8_t> afd;
    std::vector<std::string> labels;
};

inline std::vector<FileMobSeen> FileMobsOf(IAAFFile* file) {
    std::vector<FileMobSeen> out;
    NUXPtr<IAAFHeader> header;
    NUXPtr<IEnumAAFMobs> mobs;
    const aafSearchCrit_t criteria;
    EXPECT_EQ(file->GetHeader(header.Out()), NUX_S_OK);
    EXPECT_EQ(header->GetMobs(&criteria, mobs.Out()), NUX_S_OK);
    NUXPtr<IAAFMob> mob;
    // Ends at the first result other than NUX_S_OK, so an error in the enumeration looks like the
    // end of the list.
    while (mobs->NextOne(mob.Out()) == NUX_S_OK) {
        NUXPtr<IAAFSourceMob> source;
        NUXPtr<IAAFEssenceDescriptor> desc;
        EXPECT_EQ(mob->QueryInterface(IID_IAAFSourceMob, source.OutVoid()), NUX_S_OK);
        EXPECT_EQ(source->GetEssenceDescriptor(desc.Out()), NUX_S_OK);
        FileMobSeen seen{desc->GetMediaDesc(), std::nullopt, desc->GetMCALabels()};
        NUXPtr<IAAFDigitalImageDescriptor2> picture;
        uint8_t afd = 0;
        // Not an expectation, unlike the queries above: a descriptor without the picture interface
        // is a normal case. The value is asked for just when the interface was found.
        const int32_t found =
            desc->QueryInterface(IID_IAAFDigitalImageDescriptor2, picture.OutVoid());
        if (found == NUX_S_OK && picture->GetActiveFormatDescriptor(&afd) == NUX_S_OK)
            seen.afd = afd;
        out.push_back(seen);
    }
    return out;
}

// The behaviour reported message and nothing else: it is its error text, the
// console's only line and the only dialog, with "OK".
inline void ExpectReportedOnly(const WritebackBehavior& behavior, const std::string& message) {
    EXPECT_EQ(behavior.GetErrorText(), message);
    EXPECT_EQ(qelsim::ConsoleText(), message + "\n");
    const auto dialogs = qelsim::Dialogs();
    // Fatal, because the checks below read the first dialog.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, message);
    EXPECT_EQ(dialogs[0].buttons, "OK");
    EXPECT_EQ(dialogs[0].defaultButton, 1);
}

}  // namespace ixatest
