// The media flattening of a write session: what it files into the session
// and the AAF files it hands the writer (descriptors, AFD, colour labels,
// multichannel-audio labels).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ABin.h"
#include "engine/DIDDescriptor.h"
#include "engine/ExportMetadata.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Progress.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/MediaFlattening.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"

namespace {

// The session's writer decides whether a private transfer label is converted. In the colour cases
// a file writeback for either of the first two identifiers turns kPrivatePQ into kPublicPQ, while
// the third leaves it as it is.
constexpr _nuxUID kXdcamWriter = NUXUIDFromString("D49F75BA-4965-4CFA-9D11-CD87206287E0");
constexpr _nuxUID kSiblingWriter = NUXUIDFromString("84608448-A3C6-4EEB-8A8D-B6B5B48AB0B8");
constexpr _nuxUID kOtherWriter = NUXUIDFromString("11111111-2222-3333-4444-555555555555");
constexpr _nuxUID kRec709Primaries = NUXUIDFromString("060E2B34-0401-0106-0401-010103030000");
constexpr _nuxUID kRec709Transfer = NUXUIDFromString("060E2B34-0401-0101-0401-010101020000");
constexpr _nuxUID kPrivatePQ = NUXUIDFromString("0E0A0001-0401-0101-0401-010101000000");
constexpr _nuxUID kPublicPQ = NUXUIDFromString("060E2B34-0401-010D-0401-0101010A0000");
constexpr _nuxUID kAcesPrimaries = NUXUIDFromString("060E2B34-0401-010D-0401-010103060000");
constexpr _nuxUID kLinear = NUXUIDFromString("060E2B34-0401-0106-0401-010101060000");
// Each colour case sets this toggle before it flattens, for off as well as on, so its result does
// not hang on what the case before it left.
constexpr const char* kAcesToggle = "/Tessary/ACESpipeline";
constexpr const char* kMappingToggle = "/Tessary/MXFAudioChannelMapping";
// Held as text and not as a _nuxUID, because the channel cases store it in the bin's "WriterUID"
// attribute, where the spelling (braces, a changed digit, a malformed value) is what varies.
constexpr const char* kMappingWriter = "601F08D5-FF8F-4CC3-8204-49BC883232B8";

using Reports = std::vector<std::pair<std::string, bool>>;

// The files of a list.
std::vector<NUXPtr<IAAFFile>> FilesOf(ZQ_AAFClips& list) {
    std::vector<NUXPtr<IAAFFile>> out;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        NUXPtr<IAAFFile> file;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. An item that fails is still pushed, so the files after it keep the
        // indexes they have in the list.
        EXPECT_EQ(list.GetItem(i, file.Out()), NUX_S_OK);
        out.push_back(file);
    }
    return out;
}

// A sequence with V1 over a CDCI picture of the transfer, and `audio` tracks.
struct Picture {
    qeltest::Sequence seq;
    // The descriptor given to the clip's media, kept so that a test can tell it from the written
    // one and check that its labels were left alone.
    DCDCIDescriptor* source = nullptr;
};
// The picture is 20 frames at ER_25. An audio count of 2 adds A1 and A2 of the same length, and 0
// adds no sound at all. Without a transfer the descriptor still carries the Rec. 709 primaries.
Picture PictureSequence(std::optional<_nuxUID> transfer, int16_t audio = 0,
                        const std::string& name = "cut") {
    qeltest::SequenceBuilder b;
    Picture out;
    out.source = DCDCIDescriptor::New(ER_25, 20);
    out.source->SetColorPrimaries(kRec709Primaries);
    out.source->SetTransferCharacteristic(transfer);
    b.Video(1).Clip(b.Media(out.source), 0, 20);
    for (int16_t n = 1; n <= audio; ++n) b.Audio(n).Clip(b.AudioMedia(20), 0, 20);
    b.Name(name);
    out.seq = b.Build();
    return out;
}

// A test calls Prepare, then Flatten, then looks at m_session and m_reports. Flatten works on the
// session that Prepare filled, and the helpers read the lists it left there. A bin, toggle or
// target format has to be set before Flatten.
class FlattenMediaTest : public testing::Test {
protected:
    void SetUp() override { ixatest::IxaUtilLibraryUp(); }
    void TearDown() override {
        ixatest::IxaUtilLibraryDown();
        // The colour cases change the target format through a free function, outside the fixture's
        // own members, so a default one is put back for the test that runs next.
        qelsim::SetTargetFormat(QelTargetFormat{});
    }

    // The session of a writer for the compositions.
    void Prepare(const _nuxUID& writer, std::initializer_list<AComposition*> compositions) {
        // The writer object is made the same way for each test, and only writerUID differs.
        // Compositions are appended in the order given, which is also the order of the groups and
        // files that the tests index into.
        m_session.mediaWriter = qelsim::MakeIxaWriter({});
        m_session.writerUID = writer;
        for (AComposition* c : compositions) m_session.exportMobs->Append(c);
    }
    // Both callback arguments are kept, because the channel cases check the dialog flag too: their
    // report arrives with true when texts is null and with false when texts are given.
    void Flatten(WritebackBehavior& behavior, WritebackTexts* texts = nullptr) {
        FlattenMedia(behavior, m_session, texts, [this](const std::string& text, bool dialog) {
            m_reports.emplace_back(text, dialog);
        });
    }
    // The written picture of the first master file.
    std::vector<ixatest::FileMobSeen> MasterFileMobs(size_t index = 0) {
        // A missing file fails the test without ending it, as this function returns a value. The
        // index is therefore checked again, and an empty list is returned instead of reading past
        // the end of files.
        const auto files = FilesOf(*m_session.masterAAFFiles);
        EXPECT_GT(files.size(), index);
        return files.size() > index ? ixatest::FileMobsOf(files[index].Get())
                                    : std::vector<ixatest::FileMobSeen>{};
    }

    WriteSession m_session;
    Reports m_reports;
    // Made with kXdcamWriter whatever the session says. The case otherWriterKeepsPrivate flattens
    // with it under kOtherWriter and still keeps the private label, so the conversion does not go
    // by the identifier given here alone.
    ixatest::TestFileBehavior m_file = ixatest::MakeFileBehavior(nullptr, kXdcamWriter);
};

// Two unlike sequences make a mix-up visible: the first has sound, an AFD and crumbs, the second
// is a bare picture. Group, master file and sequence file at index 0 must belong to the first,
// those at index 1 to the second.
TEST_F(FlattenMediaTest, EachCompositionIsFiledWithItsFilesGroupsAndClones) {
    Picture first = PictureSequence(kRec709Transfer, 2, "first");
    Picture second = PictureSequence(kRec709Transfer, 0, "second");
    CompSetAFD(first.seq, 9);
    // Kind comes first, then start: this one is expected in the flattened composition as kind 3 at
    // 4.
    first.seq->AddCrumb({3, 4, 2});
    first.seq->AddCrumb({2, 6, 2});  // spanned markers stay with the sequence
    Prepare(kOtherWriter, {first.seq, second.seq});
    Flatten(m_file);

    ASSERT_EQ(m_session.flattenedGroups.size(), 2u);
    const IXA::OperableMobsRef& one = m_session.flattenedGroups[0];
    const IXA::OperableMobsRef& two = m_session.flattenedGroups[1];
    // Two clones per composition, the flattened composition before the sequence mob, with the
    // groups in export order.
    EXPECT_EQ(m_session.clonedMobs,
              (std::vector<AComposition*>{one.flattenedComposition, one.sequenceMob,
                                          two.flattenedComposition, two.sequenceMob}));
    // V1, A1 and A2.
    EXPECT_EQ(one.trackLabelList->GetCount(), 3);
    ASSERT_EQ(one.flattenedComposition->GetCrumbs().size(), 1u);
    EXPECT_EQ(one.flattenedComposition->GetCrumbs()[0].kind, 3);
    EXPECT_EQ(one.flattenedComposition->GetCrumbs()[0].start, 4);
    EXPECT_TRUE(two.flattenedComposition->GetCrumbs().empty());

    const auto therms = qelsim::Therms();
    ASSERT_EQ(therms.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(therms[size_t(i)].text, "Flattening Media for IXA Export...");
        // The count starts at 0, so two compositions show as 0 of 2 and 1 of 2.
        EXPECT_EQ(therms[size_t(i)].current, i);
        EXPECT_EQ(therms[size_t(i)].total, 2);
    }

    // Master files describe the written media; the AFD only where it is set.
    ASSERT_EQ(m_session.masterAAFFiles->GetCount(), 2u);
    ASSERT_EQ(m_session.sequenceAAFFiles->GetCount(), 2u);
    const auto firstMobs = MasterFileMobs(0);
    // One file mob for the picture, which comes first, and one for each of the two sound tracks.
    ASSERT_EQ(firstMobs.size(), 3u);
    EXPECT_EQ(firstMobs[0].afd, std::optional<uint8_t>(9));
    // The file describes the flattened composition's descriptor, a different object from the
    // source's, so what is set on it for the export does not touch the source media.
    EXPECT_NE(firstMobs[0].media, first.source);
    EXPECT_EQ(firstMobs[0].media,
              GetMediaDesc(one.flattenedComposition, NewTrackLabel(kTrackKindVideo, 1)));
    const auto secondMobs = MasterFileMobs(1);
    ASSERT_EQ(secondMobs.size(), 1u);
    EXPECT_FALSE(secondMobs[0].afd.has_value());
    const auto sequenceFiles = FilesOf(*m_session.sequenceAAFFiles);
    const auto reached = ixatest::FileMobsOf(sequenceFiles[0].Get());
    ASSERT_EQ(reached.size(), 3u);
    EXPECT_EQ(reached[0].afd, std::optional<uint8_t>(9));
    // The same descriptor object is reached from both files, so the two cannot disagree about the
    // picture.
    EXPECT_EQ(reached[0].media, firstMobs[0].media);
    EXPECT_FALSE(ixatest::FileMobsOf(sequenceFiles[1].Get())[0].afd.has_value());

    // The session has no bin here, so there is nothing to return to one.
    EXPECT_EQ(m_session.binReturnMobs->GetCount(), 0);
    EXPECT_TRUE(m_reports.empty());
}

// The two sequences are built alike, down to the name, so their membership of the bin, by mob ID,
// is what tells them apart.
TEST_F(FlattenMediaTest, TheBinsOwnCompositionsReturnToIt) {
    Picture inBin = PictureSequence(kRec709Transfer);
    Picture elsewhere = PictureSequence(kRec709Transfer);
    qelsim::Owned<ABin> bin(ABin::New("bin"));
    bin->AddElement(inBin.seq->GetMobID());
    Prepare(kOtherWriter, {inBin.seq, elsewhere.seq});
    m_session.bin = bin.get();
    ixatest::TestVolumeBehavior volume(bin.get());
    Flatten(volume);
    ASSERT_EQ(m_session.binReturnMobs->GetCount(), 1);
    // What returns is the exported sequence itself, not its flattened clone.
    EXPECT_EQ(m_session.binReturnMobs->Get(0), inBin.seq.get());
}

TEST_F(FlattenMediaTest, WithoutAnExportListItRaises) {
    Prepare(kOtherWriter, {});
    // Cleared only after Prepare, which works on this list. Flatten must then raise for the null
    // pointer instead of treating it as nothing to export.
    m_session.exportMobs.Reset(nullptr);
    EXPECT_EQ(qeltest::RaisedCode([&] { Flatten(m_file); }), "AOBJSMARTPTR_POINTEE_NULL");
}

// The source primaries are Rec. 709 in each row, so a row that expects others shows that
// flattening replaced them.
struct ColourCase {
    const char* what;
    bool fileWriteback;
    _nuxUID writer;
    std::optional<_nuxUID> sourceTransfer;
    int32_t pipeline;
    int32_t colorSpace;
    bool toggle;
    std::optional<_nuxUID> transfer;  // of the written picture
    std::optional<_nuxUID> primaries;
};

class FlattenColour : public FlattenMediaTest, public testing::WithParamInterface<ColourCase> {};

TEST_P(FlattenColour, TheWrittenPictureCarriesTheLabelsTheWriterTakes) {
    const ColourCase& c = GetParam();
    QelTargetFormat target;
    target.colorPipeline = c.pipeline;
    target.colorSpaceId = c.colorSpace;
    // Target format and toggle are set in each case, also where no effect is expected, so that no
    // value is left over from the case before.
    qelsim::SetTargetFormat(target);
    qelsim::SetToggle(kAcesToggle, c.toggle);
    Picture picture = PictureSequence(c.sourceTransfer);
    Prepare(c.writer, {picture.seq});
    ixatest::TestVolumeBehavior volume(nullptr);
    // The cast to the base gives both arms of the conditional one type, so the reference binds to
    // the chosen behaviour itself and no copy is made.
    Flatten(c.fileWriteback ? static_cast<WritebackBehavior&>(m_file) : volume);
    const auto mobs = MasterFileMobs();
    ASSERT_EQ(mobs.size(), 1u);
    const auto* written = dynamic_cast<const DCDCIDescriptor*>(mobs[0].media);
    // The cast yields null for another kind of descriptor, and the fatal check ends the test
    // before the pointer is read.
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->GetTransferCharacteristic(), c.transfer);
    EXPECT_EQ(written->GetColorPrimaries(), c.primaries);
    // The source media keeps its own labels.
    EXPECT_EQ(picture.source->GetTransferCharacteristic(), c.sourceTransfer);
    EXPECT_EQ(picture.source->GetColorPrimaries(), kRec709Primaries);
}

// The aces row meets its conditions together: file writeback, kXdcamWriter, pipeline 1, colour
// space 1 and the toggle on. It gives kLinear with kAcesPrimaries. With the toggle off, pipeline 0
// or colour space 3, kPrivatePQ only becomes kPublicPQ and the primaries stay. A volume writeback
// or kOtherWriter changes neither label, even with the ACES settings on. A transfer that is
// already public, or absent, passes through.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlattenColour,
    testing::Values(ColourCase{"xdcamPrivate", true, kXdcamWriter, kPrivatePQ, 0, 0, false,
                               kPublicPQ, kRec709Primaries},
                    ColourCase{"siblingPrivate", true, kSiblingWriter, kPrivatePQ, 0, 0, false,
                               kPublicPQ, kRec709Primaries},
                    ColourCase{"otherWriterKeepsPrivate", true, kOtherWriter, kPrivatePQ, 1, 1,
                               true, kPrivatePQ, kRec709Primaries},
                    ColourCase{"volumeKeepsPrivate", false, kXdcamWriter, kPrivatePQ, 1, 1, true,
                               kPrivatePQ, kRec709Primaries},
                    ColourCase{"publicKept", true, kXdcamWriter, kRec709Transfer, 0, 0, true,
                               kRec709Transfer, kRec709Primaries},
                    ColourCase{"noTransfer", true, kXdcamWriter, std::nullopt, 0, 0, false,
                               std::nullopt, kRec709Primaries},
                    ColourCase{"aces", true, kXdcamWriter, kPrivatePQ, 1, 1, true, kLinear,
                               kAcesPrimaries},
                    // An ACES target with the toggle off: only the label conversion.
                    ColourCase{"acesToggleOff", true, kXdcamWriter, kPrivatePQ, 1, 1, false,
                               kPublicPQ, kRec709Primaries},
                    ColourCase{"notAcesTarget", true, kXdcamWriter, kPrivatePQ, 0, 1, true,
                               kPublicPQ, kRec709Primaries},
                    // A colour space without a transfer characteristic keeps the picture's.
                    ColourCase{"acesNoTransfer", true, kXdcamWriter, kPrivatePQ, 1, 3, true,
                               kPublicPQ, kRec709Primaries}),
    [](const auto& info) { return std::string(info.param.what); });

struct ChannelCase {
    const char* what;
    bool toggle;
    std::optional<std::string> writerUID;  // the bin's "WriterUID"; none: no bin
    int16_t audio;
    bool withTexts;
    std::vector<std::string> labels;  // of each sound file mob, in order
    Reports reports;
};

class FlattenChannels : public FlattenMediaTest, public testing::WithParamInterface<ChannelCase> {};

// The session's writer is kOtherWriter throughout, so the labels hang on the toggle and on the
// "WriterUID" of the session's bin.
TEST_P(FlattenChannels, LabelsAreAddedOnlyForAVolumeWhoseWriterMapsChannels) {
    const ChannelCase& c = GetParam();
    qelsim::SetToggle(kMappingToggle, c.toggle);
    // The quotes in the name check that the report puts it between quotes of its own without
    // escaping it.
    Picture picture = PictureSequence(kRec709Transfer, c.audio, "Mix \"A\"");
    Prepare(kOtherWriter, {picture.seq});
    qelsim::Owned<ABin> bin(ABin::New("bin"));
    // The volume behaviour gets the bin in each row, the session only when the row has a writer
    // UID, so the std::nullopt row runs without a session bin.
    if (c.writerUID) {
        bin->SetVolumeAttribute("WriterUID", *c.writerUID);
        m_session.bin = bin.get();
    }
    ixatest::TestVolumeBehavior volume(bin.get());
    WritebackTexts texts;
    Flatten(volume, c.withTexts ? &texts : nullptr);
    std::vector<std::string> labels;
    for (const ixatest::FileMobSeen& mob : MasterFileMobs()) {
        if (dynamic_cast<const DSoundDescriptor*>(mob.media) == nullptr) continue;
        // A sound mob without labels counts as "-", so a row also fixes how many sound mobs there
        // are and which of them went unlabelled.
        labels.push_back(mob.labels.empty() ? "-" : mob.labels[0]);
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(m_reports, c.reports);
    // The file is filed whatever the labels.
    EXPECT_EQ(m_session.masterAAFFiles->GetCount(), 1u);
}

// The flag is true because no texts are passed. The row noSoundWithTexts expects the same text
// with false.
const Reports kUnableToAdd{{"Unable to add MCA subdescriptors to sequence \"Mix \"A\"\".", true}};

// The mapping writer's UID gives chL and chR on two sound tracks, with or without braces. A UID
// that differs in its last digit, or is malformed, adds nothing and reports nothing. A report
// comes where the writer matches but there is no sound to label.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlattenChannels,
    testing::Values(
        ChannelCase{"toggleOff", false, kMappingWriter, 2, false, {"-", "-"}, {}},
        ChannelCase{"fileWritebackOnlyChecks", true, std::nullopt, 2, false, {"-", "-"}, {}},
        ChannelCase{"mappingWriter", true, kMappingWriter, 2, false, {"chL", "chR"}, {}},
        ChannelCase{"inBraces",
                    true,
                    "{601F08D5-FF8F-4CC3-8204-49BC883232B8}",
                    2,
                    false,
                    {"chL", "chR"},
                    {}},
        ChannelCase{"anotherWriter",
                    true,
                    "601F08D5-FF8F-4CC3-8204-49BC883232B9",
                    2,
                    false,
                    {"-", "-"},
                    {}},
        ChannelCase{"malformed", true, "601F08D5-not-an-id", 2, false, {"-", "-"}, {}},
        ChannelCase{"empty", true, "", 2, false, {"-", "-"}, {}},
        ChannelCase{"noSound", true, kMappingWriter, 0, false, {}, kUnableToAdd},
        ChannelCase{"noSoundWithTexts",
                    true,
                    kMappingWriter,
                    0,
                    true,
                    {},
                    {{"Unable to add MCA subdescriptors to sequence \"Mix \"A\"\".", false}}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
