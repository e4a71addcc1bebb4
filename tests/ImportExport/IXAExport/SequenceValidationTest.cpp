/*
 * Checks what a writeback decides about the compositions of a WriteSession before it exports them:
 * their rates, whether they have video, whether they are empty and whether their media are online.
 * The fixture fills the session with a scripted writer and an export list, then runs
 * ValidateSequences of a file or a volume behaviour on it. Outcomes are read from the return value
 * or exception, the dialogs, the console, the kept error text and the session's mediaOffline flag.
 * Answers to dialogs must be queued before the validation that shows them. Two tables, for
 * refusals and for offline questions, run on fixtures derived from the same base.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Media.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/SequenceValidation.h"
#include "support/SequenceBuilder.h"

namespace {

using qelsim::IxaCall;

// Goes to the file behaviour alone. The writer that the session uses is made by OpenWriter and set
// on it directly.
constexpr _nuxUID kWriter = NUXUIDFromString("A1A2A3A4-B1B2-C1C2-D1D2-E1E2E3E4E5E6");
// With this capability bit a writer accepts compositions without video; with capabilities of 0 it
// requires video on them.
constexpr uint32_t kVideoOptional = 0x1;

const std::string kNoVideo =
    "Your selection contains one or more clips that do not contain video.\nThe chosen plug-in "
    "requires video on every clip being exported.";
const std::string kSomeEmpty =
    "Some sequences could not be committed.  Please see the console for details.";

// A 25 fps project writing a 25 fps output; a file and a volume behaviour.
class SequenceValidation : public testing::Test {
protected:
    // Project, output and the usual test sequences all run at 25, and the writer requires video. A
    // test that changes one of these therefore sees the refusal for that one.
    void SetUp() override {
        SetProjectRate(25.0);
        OpenWriter(0);
        m_session.editRateNum = 25;
        m_session.editRateDen = 1;
    }

    static void SetProjectRate(double rate) {
        QelTargetFormat format;
        format.trueRate = rate;
        qelsim::SetTargetFormat(format);
    }
    // May be called again in a test to replace the writer from SetUp. A result other than 0 makes
    // the capability query itself fail, whatever the capabilities say.
    void OpenWriter(uint32_t capabilities, int32_t capabilitiesResult = 0) {
        qelsim::IxaWriterScript script;
        script.writerCapabilities = capabilities;
        if (capabilitiesResult != 0)
            script.results[IxaCall::GetWriterCapabilities] = capabilitiesResult;
        m_session.mediaWriter = qelsim::MakeIxaWriter(script);
    }
    // The export list gets a plain pointer while m_sequences holds the owner until the test ends.
    // Append comes before the move, which leaves the parameter empty. The returned pointer stays
    // good when the vector grows, since only the owners are moved.
    AComposition* Add(qeltest::Sequence sequence, const std::string& name = "seq") {
        sequence->SetName(name);
        m_session.exportMobs->Append(sequence.get());
        m_sequences.push_back(std::move(sequence));
        return m_sequences.back().get();
    }
    // No track and no clip is added to the builder, which is what counts as empty here.
    AComposition* AddEmpty(const std::string& name) {
        return Add(qeltest::SequenceBuilder(ER_25).Build(), name);
    }

    bool ValidateFile() { return m_file.ValidateSequences(&m_session); }
    bool ValidateVolume() { return m_volume.ValidateSequences(&m_session); }

    static std::vector<std::string> DialogTexts() {
        std::vector<std::string> texts;
        for (const auto& d : qelsim::Dialogs()) texts.push_back(d.text);
        return texts;
    }

    WriteSession m_session;
    // Also keeps media compositions that are never exported: being in this vector doesn't put a
    // composition into the session's list.
    std::vector<qeltest::Sequence> m_sequences;
    ixatest::TestFileBehavior m_file = ixatest::MakeFileBehavior(nullptr, kWriter);
    ixatest::TestVolumeBehavior m_volume{nullptr};
};

// Passing is silent, with no dialog and no console text, and the same session can be validated by
// both behaviours one after the other.
TEST_F(SequenceValidation, SequencesAtTheOutputRateWithVideoAndOnlineMediaPass) {
    Add(qeltest::SequenceBuilder::Simple(10));
    Add(qeltest::SequenceBuilder::Simple(4, 0));
    EXPECT_TRUE(ValidateFile());
    EXPECT_TRUE(ValidateVolume());
    EXPECT_FALSE(m_session.mediaOffline);
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_EQ(qelsim::ConsoleText(), "");
}

TEST_F(SequenceValidation, AWriterThatCannotTellItsCapabilitiesRefusesTheSession) {
    OpenWriter(0, NUX_E_FAIL);
    // A sequence that would pass, so the refusal can only come from the failed query.
    Add(qeltest::SequenceBuilder::Simple(10));
    qelsim::ScriptDialogAnswer(1);
    EXPECT_FALSE(ValidateFile());
    ixatest::ExpectReportedOnly(m_file, "Failed GetWriterCapabilities().");
}

// A composition the session refuses, and the message it is refused with.
struct RefusalCase {
    const char* name;
    // The project's rate is a floating-point number and the output's a fraction; the sequence and
    // its media bring their own rates from make. The four can differ independently.
    double projectRate;
    int32_t outputNum, outputDen;
    uint32_t capabilities;
    // Builds the composition; media of other rates go to owners.
    qeltest::Sequence (*make)(std::vector<qeltest::Sequence>& owners);
    std::string message;  // empty: accepted
};

// A sequence at sequenceRate whose V1 plays media at mediaRate.
qeltest::Sequence At(std::vector<qeltest::Sequence>& owners, ExactEditRate_t sequenceRate,
                     ExactEditRate_t mediaRate, bool exportSequence) {
    // Media and sequence need a builder each because a builder has one rate. The built media go to
    // owners, since the clip refers to them after this function has returned.
    qeltest::SequenceBuilder media(mediaRate);
    qeltest::SequenceBuilder b(sequenceRate);
    b.Video(1).Clip(media.VideoMedia(10), 0, 10);
    owners.push_back(media.Build());
    qeltest::Sequence seq = b.Build();
    // This attribute turns on the comparison of the clips' rates. Without it the same rates are
    // accepted, as HostSequencesClipsAreNotChecked shows.
    if (exportSequence) seq->SetAttribute(kAttrIxaExportSequence, "1");
    return seq;
}

// WithParamInterface adds the table to the existing fixture, so SetUp and the helpers are shared
// with the plain tests.
class SequenceRefusals : public SequenceValidation,
                         public testing::WithParamInterface<RefusalCase> {};

TEST_P(SequenceRefusals, AreReportedWithTheirMessage) {
    const RefusalCase& c = GetParam();
    // SetUp has already run with 25 and a writer without capabilities; the next lines replace both
    // by the values of the case.
    SetProjectRate(c.projectRate);
    OpenWriter(c.capabilities);
    m_session.editRateNum = c.outputNum;
    m_session.editRateDen = c.outputDen;
    // make puts its media into m_sequences before Add appends the result. Only Add touches the
    // export list, so the media are not validated as compositions themselves.
    Add(c.make(m_sequences));
    // An answer is queued just for the cases that expect a dialog.
    if (!c.message.empty()) qelsim::ScriptDialogAnswer(1);

    EXPECT_EQ(ValidateFile(), c.message.empty());
    if (c.message.empty()) {
        EXPECT_TRUE(qelsim::Dialogs().empty());
    } else {
        ixatest::ExpectReportedOnly(m_file, c.message);
    }
}

// An export sequence needs clips that suit both other rates: clips at 25 are refused with a
// project at 25 and an output at 50, and also with an output at 25 and a project at 29.97.
// ER_29_97 equals 30000/1001, so that row passes. An output rate with a denominator of 0 is
// reported as a mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceRefusals,
    testing::Values(
        RefusalCase{"SequenceRateIsNotTheOutputRate", 25.0, 25, 1, 0,
                    [](auto&) { return qeltest::SequenceBuilder::Simple(10, 1, false, ER_29_97); },
                    "Edit rate of the sequence does not match the edit rate in the shim."},
        RefusalCase{"NtscNamedRateEqualsItsTrueRate", 30000.0 / 1001.0, 30000, 1001, 0,
                    [](auto& owners) { return At(owners, ER_29_97, ER_29_97, true); }, ""},
        RefusalCase{"NoOutputRate", 25.0, 25, 0, 0,
                    [](auto&) { return qeltest::SequenceBuilder::Simple(10); },
                    "Edit rate of the sequence does not match the edit rate in the shim."},
        // Clips at the project rate, sequence and output at another.
        RefusalCase{"ExportSequenceClipsAtTheProjectRateNotTheOutputs", 25.0, 50, 1, 0,
                    [](auto& owners) { return At(owners, ER_50, ER_25, true); },
                    "Doesn't match the edit rate of the current project."},
        RefusalCase{"ExportSequenceClipsAtTheOutputRateNotTheProjects", 29.97, 25, 1, 0,
                    [](auto& owners) { return At(owners, ER_25, ER_25, true); },
                    "Doesn't match the edit rate of the current project."},
        RefusalCase{"HostSequencesClipsAreNotChecked", 25.0, 50, 1, 0,
                    [](auto& owners) { return At(owners, ER_50, ER_25, false); }, ""},
        RefusalCase{"AudioOnlyForAWriterThatNeedsVideo", 25.0, 25, 1, 0,
                    [](auto&) {
                        // The composition has no video track at all. The next case builds the same
                        // one and differs in the writer's capabilities alone.
                        qeltest::SequenceBuilder b(ER_25);
                        b.Audio(1).Clip(b.AudioMedia(10), 0, 10);
                        return b.Build();
                    },
                    kNoVideo},
        RefusalCase{"AudioOnlyForAWriterThatTakesIt", 25.0, 25, 1, kVideoOptional,
                    [](auto&) {
                        qeltest::SequenceBuilder b(ER_25);
                        b.Audio(1).Clip(b.AudioMedia(10), 0, 10);
                        return b.Build();
                    },
                    ""},
        // Video on V2 only is video all the same.
        RefusalCase{"VideoOnASecondTrackOnly", 25.0, 25, 1, 0,
                    [](auto&) {
                        // V1 is not used, so looking at the first video track only would wrongly
                        // refuse this.
                        qeltest::SequenceBuilder b(ER_25);
                        b.Video(2).Clip(b.VideoMedia(10), 0, 10);
                        return b.Build();
                    },
                    ""}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(SequenceValidation, TheProjectRateCheckFollowsAReferenceIntoItsSequence) {
    SetProjectRate(25.0);
    // Now the output is at 50 like the inner sequence, while the project and the media stay at 25.
    m_session.editRateNum = 50;
    AComposition* inner = Add(At(m_sequences, ER_50, ER_25, false), "inner");
    // A new list takes inner out of the export, so the reference below is the one composition
    // validated. m_sequences still owns inner.
    m_session.exportMobs.Reset(CAvList::New());

    // A reference mob at 50 whose V1 plays the inner sequence's V1.
    qelsim::Owned<AComposition> reference(AComposition::New(AComposition::kCompositionMob, ER_50));
    const _TrackLabel_t v1 = NewTrackLabel(kTrackKindVideo, 1);
    // The reference, its clip and the inner sequence are all at 50. The 25 fps media can be found
    // only by following this clip into inner.
    reference->AddTrack(v1)->GetComponent()->Append(ASourceClip::New(ER_50, 10, inner, v1, 0));
    // The attribute is set on the reference and not on inner, so the check has to carry it along
    // on its way down.
    reference->SetAttribute(kAttrIxaExportSequence, "1");
    m_session.exportMobs->Append(reference.get());
    qelsim::ScriptDialogAnswer(1);

    EXPECT_FALSE(ValidateFile());
    EXPECT_EQ(m_file.GetErrorText(), "Doesn't match the edit rate of the current project.");
}

TEST_F(SequenceValidation, EmptySequencesAreToldOnTheConsoleThenInOneDialog) {
    // Empty sequences stand on both sides of a good one, which shows that the validation doesn't
    // stop at the first one it finds.
    AddEmpty("first");
    Add(qeltest::SequenceBuilder::Simple(10));
    AddEmpty("second");
    qelsim::ScriptDialogAnswer(1);

    EXPECT_FALSE(ValidateFile());
    EXPECT_EQ(qelsim::ConsolePrints(),
              (std::vector<std::string>{
                  "Sequence \"first\" cannot be committed because it is empty.\n",
                  "Sequence \"second\" cannot be committed because it is empty.\n"}));
    const auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, kSomeEmpty);
    EXPECT_EQ(dialogs[0].buttons, "OK");
    EXPECT_EQ(m_file.GetErrorText(), "");  // told, not kept
}

// The empty sequence is noted on the console and the validation goes on. The refusal that follows
// ends it, so the closing dialog about empty sequences is never shown.
TEST_F(SequenceValidation, ARefusedSequenceAfterAnEmptyOneIsReportedInsteadOfTheEmptyDialog) {
    AddEmpty("first");
    Add(qeltest::SequenceBuilder::Simple(10, 1, false, ER_30));
    qelsim::ScriptDialogAnswer(1);

    EXPECT_FALSE(ValidateFile());
    EXPECT_EQ(DialogTexts(),
              std::vector<std::string>{
                  "Edit rate of the sequence does not match the edit rate in the shim."});
    // One print for the empty sequence and one for the refusal.
    EXPECT_EQ(qelsim::ConsolePrints().size(), 2u);
}

TEST_F(SequenceValidation, NamesInMessagesAreCutAtWholeCharacters) {
    std::string name;
    // Two bytes per character, 800 in all. The message keeps 300 characters, which are 600 bytes;
    // a cut inside a pair would leave broken UTF-8.
    for (int i = 0; i < 400; ++i) name += "\xC3\xA9";  // é
    AddEmpty(name);
    qelsim::ScriptDialogAnswer(1);
    // The result doesn't matter here, only the text printed on the way.
    ValidateFile();
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(qelsim::ConsolePrints().at(0),
              "Sequence \"" + expected + "\" cannot be committed because it is empty.\n");
}

// What the file writeback asks about a composition whose media are not all
// online, and what it makes of the answer.
struct OfflineCase {
    const char* name;
    bool offline;  // else proxy only
    // The caption with its padding space. "Abort " and " Continue" joined by a bar give the "Abort
    // | Continue" that the dialog reports, so the spaces must stay.
    const char* answer;
    std::string question;
};

class OfflineQuestions : public SequenceValidation,
                         public testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineQuestions, AskToContinueOrAbort) {
    const OfflineCase& c = GetParam();
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = b.VideoMedia(10);
    b.Video(1).Clip(media, 0, 10);
    if (c.offline) {
        // The state belongs to the media behind the composition, hence MediaOf. It is set before
        // the validation reads it.
        qelsim::SetOnline(qeltest::SequenceBuilder::MediaOf(media), false);
    } else {
        qelsim::SetProxyOnly(qeltest::SequenceBuilder::MediaOf(media), true);
    }
    Add(b.Build(), "Reel 7");
    qelsim::ScriptDialogAnswer(std::string(c.answer));

    // Abort leaves ValidateSequences by an exception and not by returning false, so reaching the
    // line after the call is itself a failure.
    if (std::string(c.answer) == "Abort ") {
        try {
            ValidateFile();
            ADD_FAILURE() << "no cancel";
        } catch (const XError& e) {
            EXPECT_TRUE(e.FindCode("BASE_USER_ABORT"));
        }
    } else {
        EXPECT_TRUE(ValidateFile());
        // Going on is remembered in the session, for proxy media as well as for offline media.
        EXPECT_TRUE(m_session.mediaOffline);
    }
    const auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, c.question);
    EXPECT_EQ(dialogs[0].buttons, "Abort | Continue");
    EXPECT_EQ(dialogs[0].defaultButton, 1);
}

const std::string kOfflineQuestion =
    "The sequence \"Reel 7\" contains offline media. Continue exporting or abort?";
const std::string kProxyQuestion =
    "Some of the clips don't have high resolution video available. Would you like to export "
    "using proxy video resolution?";

// Both states of the media with both answers. The question about proxies doesn't name the
// sequence, the one about offline media does.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineQuestions,
    testing::Values(OfflineCase{"OfflineContinue", true, " Continue", kOfflineQuestion},
                    OfflineCase{"OfflineAbort", true, "Abort ", kOfflineQuestion},
                    OfflineCase{"ProxyContinue", false, " Continue", kProxyQuestion},
                    OfflineCase{"ProxyAbort", false, "Abort ", kProxyQuestion}),
    [](const testing::TestParamInfo<OfflineCase>& info) { return std::string(info.param.name); });

TEST_F(SequenceValidation, OnlyTheFirstCompositionWithOfflineMediaIsAskedAbout) {
    for (const char* name : {"one", "two"}) {
        qeltest::SequenceBuilder b(ER_25);
        AComposition* media = b.VideoMedia(10);
        b.Video(1).Clip(media, 0, 10);
        qelsim::SetOnline(qeltest::SequenceBuilder::MediaOf(media), false);
        Add(b.Build(), name);
    }
    // Button 2 of "Abort | Continue" is Continue, so the numbers start at 1. One answer is enough
    // because the second composition brings no question.
    qelsim::ScriptDialogAnswer(2);
    EXPECT_TRUE(ValidateFile());
    EXPECT_EQ(DialogTexts(),
              std::vector<std::string>{
                  "The sequence \"one\" contains offline media. Continue exporting or abort?"});
}

TEST_F(SequenceValidation, AVolumeRefusesOfflineMediaWithTwoDialogs) {
    qeltest::SequenceBuilder b(ER_25);
    AComposition* media = b.VideoMedia(10);
    b.Video(1).Clip(media, 0, 10);
    // Proxy media, which a file may export after a question, count as offline for a volume and are
    // refused outright.
    qelsim::SetProxyOnly(qeltest::SequenceBuilder::MediaOf(media), true);
    Add(b.Build(), "Reel 7");
    // Two answers for two dialogs: one names the sequence, the other sums up.
    qelsim::ScriptDialogAnswer(1);
    qelsim::ScriptDialogAnswer(1);

    EXPECT_FALSE(ValidateVolume());
    // The flag stays down because the session is refused, not continued with offline media.
    EXPECT_FALSE(m_session.mediaOffline);
    EXPECT_EQ(DialogTexts(), (std::vector<std::string>{
                                 "The sequence \"Reel 7\" has offline media. Writeback failed.",
                                 "Some sequences contains off-line media."}));
    // Only the summary is kept as the error and printed on the console; the text naming the
    // sequence appears in its dialog alone.
    EXPECT_EQ(m_volume.GetErrorText(), "Some sequences contains off-line media.");
    EXPECT_EQ(qelsim::ConsoleText(), "Some sequences contains off-line media.\n");
}

TEST_F(SequenceValidation, AnEmptyExportListPassesAndAMissingOneIsAnError) {
    EXPECT_TRUE(ValidateFile());
    // No list is different from an empty one: using the null pointer throws from the smart
    // pointer, with the code checked below.
    m_session.exportMobs.Reset(nullptr);
    try {
        ValidateFile();
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "AOBJSMARTPTR_POINTEE_NULL");
    }
}

TEST_F(SequenceValidation, AMissingWriterOrSessionIsAnError) {
    // A missing session and a missing writer fail in different ways: the first throws a
    // std::logic_error, the second a plain int32_t code that needs a catch of its own type.
    EXPECT_THROW(m_file.ValidateSequences(nullptr), std::logic_error);
    m_session.mediaWriter = nullptr;
    // Gives the volume behaviour something to validate, so the missing writer is the one thing
    // wrong with the session.
    Add(qeltest::SequenceBuilder::Simple(10));
    try {
        ValidateVolume();
        ADD_FAILURE() << "no error";
    } catch (int32_t code) {
        EXPECT_EQ(code, NUX_E_NULLOBJECT);
    }
}

}  // namespace
