// The volume writeback: the one session of a bin, its volume writer and what
// the bin and the engine are told around the write.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ABin.h"
#include "engine/ZQBinInterface.h"
#include "ixa/IXAAAFObjects.h"
#include "ixa/IXAManager.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Ixa.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Progress.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"
#include "componentbase/NUXCall.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"

namespace {

using qelsim::IxaCall;

// The fixture sets this id on its bin, and whether a mob counts as committed is judged against it.
// A mob committed only under another id is still new to this volume.
constexpr _nuxUID kVolumeID = NUXUIDFromString("2B1C6D40-8E77-4F2A-9C11-5D0E3A7B9F01");

using ixatest::IxaCallLines;

// Records what the bin is told.
class BinCallback : public Qel_ZQBinInterface {
public:
    // Records the size of the returned list, with -1 for a null list, so a missing list reads
    // differently from an empty one, which gives 0.
    void SessionCompleted(ABin* bin, CAvList* returned) override {
        calls.push_back("completed " + bin->GetName() + " " +
                        std::to_string(returned != nullptr ? returned->GetCount() : -1));
    }
    // Goes into the same vector as the completions, so a comparison with the whole vector also
    // checks the order and number of notifications.
    void WritebackStarting(ABin* bin) override { calls.push_back("starting " + bin->GetName()); }
    std::vector<std::string> calls;
};

// Gives each test a fresh volume bin and a recording callback. The tests build their own behavior,
// so the callback takes part only where a test passes it to SetZQBinCallback.
class VolumeBehavior : public testing::Test {
protected:
    // The bin needs the volume flag to get a session at all, the id to tell committed mobs from
    // new ones, and RootOfVolume as the path that OpenMediaWriter hands to SetContainerPath.
    void SetUp() override {
        ixatest::IxaUtilLibraryUp();
        m_bin->SetVolume(true);
        m_bin->SetVolumeID(kVolumeID);
        m_bin->SetVolumeAttribute("RootOfVolume", "/media/volume1");
    }
    // googletest runs this before the fixture's members are destroyed, so m_bin still exists while
    // the library goes down.
    void TearDown() override { ixatest::IxaUtilLibraryDown(); }

    // The bin's volume writer with that script (a volume writer).
    void Install(qelsim::IxaWriterScript script = {}) {
        // The writer is tied to this one bin. A test that skips this step sees OpenMediaWriter
        // raise an error, as the noWriter case expects.
        qelsim::InstallIxaVolumeWriter(m_bin.get(), script);
    }
    // Builds a session by hand with only the bin set, so the opening, adding and completion steps
    // can be tested without CreateWriteSessions. The session holds a plain pointer, and m_bin
    // outlives it because it belongs to the fixture.
    std::unique_ptr<WriteSession> BinSession() {
        auto session = std::make_unique<WriteSession>();
        session->bin = m_bin.get();
        return session;
    }

    qelsim::Owned<ABin> m_bin{ABin::New("Volume bin")};
    BinCallback m_callback;
};

// Five ids go into the bin and two come out in the session: the uncommitted sequence as an export
// mob and the committed clip as an id. The uncommitted clip, the committed sequence and the
// unknown id appear in neither place.
TEST_F(VolumeBehavior, OneSessionForTheBinWithItsUncommittedSequencesAndCommittedClips) {
    qeltest::SequenceBuilder b;
    AComposition* committedClip = b.VideoMedia(10);
    AComposition* newClip = b.VideoMedia(10);
    qeltest::Sequence committedSeq = qeltest::SequenceBuilder::Simple(5, 1);
    qeltest::Sequence newSeq = qeltest::SequenceBuilder::Simple(5, 1);
    qeltest::Sequence holder = b.Build();
    qelsim::SetIxaMobCommitted(committedClip, kVolumeID);
    qelsim::SetIxaMobCommitted(committedSeq, kVolumeID);
    // Committed in another volume only: not in this one.
    qelsim::SetIxaMobCommitted(newClip, NUXUIDFromString("00000000-0000-0000-0000-000000000001"));
    MobID_t gone{};
    gone[31] = 0xEE;  // no mob of that id is at hand
    // The unknown id sits between valid ones, so the sequence after it is found only if a failed
    // lookup skips that element and does not end the walk.
    for (const MobID_t& id : {committedClip->GetMobID(), gone, newSeq->GetMobID(),
                              newClip->GetMobID(), committedSeq->GetMobID()})
        m_bin->AddElement(id);

    VolumeWritebackBehavior behavior(m_bin.get());
    // The callback has to be set before the sessions are created, because the bin is told of the
    // start during that call.
    behavior.SetZQBinCallback(&m_callback);
    WriteSessionList sessions;
    behavior.CreateWriteSessions(&sessions, nullptr);
    ASSERT_EQ(sessions.size(), 1u);
    const WriteSession& session = *sessions[0];
    EXPECT_EQ(session.bin, m_bin.get());
    EXPECT_EQ(session.exportMobs->GetCount(), 1);
    EXPECT_EQ(session.exportMobs->Get(0), newSeq.get());
    // Comparing the whole set also proves that the clip committed in the other volume was left
    // out.
    EXPECT_EQ(session.committedClipIDs, std::set<_aafZQMobID_t>{committedClip->GetMobID()});
    // The export mob is the bin's own sequence and not a copy, so there is no clone to record.
    EXPECT_TRUE(session.clonedMobs.empty());
    EXPECT_EQ(m_callback.calls, std::vector<std::string>{"starting Volume bin"});
}

// Both refusals are silent: no session, no error and no notice to the bin. One list and one
// callback serve both behaviors, so the checks at the end cover the two calls together.
TEST_F(VolumeBehavior, ABinThatIsNoVolumeOrNoBinGetsNoSession) {
    WriteSessionList sessions;
    VolumeWritebackBehavior none(nullptr);
    none.SetZQBinCallback(&m_callback);
    none.CreateWriteSessions(&sessions, nullptr);
    // Only the flag is cleared. The volume id and root from SetUp remain, which shows that they do
    // not make a bin a volume.
    m_bin->SetVolume(false);
    VolumeWritebackBehavior plain(m_bin.get());
    plain.SetZQBinCallback(&m_callback);
    plain.CreateWriteSessions(&sessions, nullptr);
    EXPECT_TRUE(sessions.empty());
    EXPECT_TRUE(m_callback.calls.empty());
    try {
        // The bin is still no volume here, yet the null list raises an error, so the list is
        // checked even when there would be nothing to put into it.
        plain.CreateWriteSessions(nullptr, nullptr);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Assertion failed: writeSessions");
    }
}

// One way for OpenMediaWriter to end. A failure shows up as a raised error, as a reported message
// or as a plain false, and an empty raised or reported means that this way was not taken.
struct VolumeOpenCase {
    const char* what;
    bool installed;
    std::string root;
    IxaCall failing;  // the call that fails (CreateWriter: none fails)
    bool opened;
    // Message of the error that leaves OpenMediaWriter, empty when none does.
    const char* raised;
    std::string reported;
    // The whole expected call list in order. A call that fails is still listed, as the last one.
    std::vector<std::string> calls;
};

class VolumeOpenCases : public VolumeBehavior,
                        public testing::WithParamInterface<VolumeOpenCase> {};

TEST_P(VolumeOpenCases, WriterCallsAndReports) {
    const VolumeOpenCase& c = GetParam();
    if (c.installed) Install();
    m_bin->SetVolumeAttribute("RootOfVolume", c.root);
    // CreateWriter serves as the mark for no scripted failure. A missing writer is set up through
    // installed instead.
    if (c.failing != IxaCall::CreateWriter) qelsim::FailIxaCallAt(c.failing, 1, NUX_E_FAIL);
    // The answer must be waiting before the call, since the dialog comes up inside
    // OpenMediaWriter.
    if (!c.reported.empty()) qelsim::ScriptDialogAnswer("OK");
    VolumeWritebackBehavior behavior(m_bin.get());
    auto session = BinSession();
    // Starts as false because a raised error skips the assignment; the noWriter case relies on
    // that for its expected value.
    bool opened = false;
    EXPECT_EQ(qeltest::RaisedCode([&] { opened = behavior.OpenMediaWriter(session.get()); }),
              c.raised);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(IxaCallLines(), c.calls);
    if (c.reported.empty()) {
        EXPECT_TRUE(qelsim::Dialogs().empty());
        EXPECT_EQ(behavior.GetErrorText(), "");
    } else {
        ixatest::ExpectReportedOnly(behavior, c.reported);
    }
    EXPECT_EQ(session->writerUID, _nuxUID{});
    // The session holds the writer as soon as it is obtained, even if binding or BeginWrite then
    // fails. A set mediaWriter therefore does not mean that the volume was opened.
    EXPECT_EQ(bool(session->mediaWriter), c.installed);
}

// The order matters: the container path is bound before the volume parameters are pushed, and
// writing begins last. The beginFails case uses the same list, because its failing call is the
// final one.
const std::vector<std::string> kOpened{"CreateWriter volume", "SetContainerPath /media/volume1",
                                       "PushVolumeParams", "BeginWrite"};

// The noRoot case is the quiet one: the writer is created, the empty root stops the opening, and
// the result is false with neither an error nor a dialog.
INSTANTIATE_TEST_SUITE_P(
    Cases, VolumeOpenCases,
    testing::Values(
        VolumeOpenCase{"opened", true, "/media/volume1", IxaCall::CreateWriter, true, "", "",
                       kOpened},
        VolumeOpenCase{"noWriter",
                       false,
                       "/media/volume1",
                       IxaCall::CreateWriter,
                       false,
                       "Couldn't get VolumeWriter from IXA_Manager",
                       "",
                       {"CreateWriter volume"}},
        VolumeOpenCase{
            "noRoot", true, "", IxaCall::CreateWriter, false, "", "", {"CreateWriter volume"}},
        VolumeOpenCase{"bindFails",
                       true,
                       "/media/volume1",
                       IxaCall::SetContainerPath,
                       false,
                       "",
                       "Failed to bind/create volume.",
                       {"CreateWriter volume", "SetContainerPath /media/volume1"}},
        VolumeOpenCase{"beginFails", true, "/media/volume1", IxaCall::BeginWrite, false, "",
                       "Failed BeginWrite().", kOpened}),
    [](const auto& info) { return std::string(info.param.what); });

// Follows each list of files to its own writer call: master files to AddAAFClips, sequence files
// to AddAAFSequences. The list of full sequences is handed over too, even when it is empty.
TEST_F(VolumeBehavior, ClipsThenSequencesGoToTheVolumeWriter) {
    Install();
    VolumeWritebackBehavior behavior(m_bin.get());
    auto session = BinSession();
    ASSERT_TRUE(behavior.OpenMediaWriter(session.get()));
    ASSERT_EQ(session->masterAAFFiles->AddItem(qelsim::MakeAAFFile("clipA").Get()), NUX_S_OK);
    ASSERT_EQ(session->masterAAFFiles->AddItem(qelsim::MakeAAFFile("clipB").Get()), NUX_S_OK);
    ASSERT_EQ(session->sequenceAAFFiles->AddItem(qelsim::MakeAAFFile("seq").Get()), NUX_S_OK);
    // Must be on before the files are added, since the dump events checked at the end are made
    // during that step.
    IXA_Manager::Instance().m_enableAAFdump = true;
    // Opening has already logged its calls, so the comparison starts after them. BeginWrite is
    // among those earlier calls and is not repeated by AddClipsAndBeginWrite.
    const size_t before = IxaCallLines().size();
    behavior.AddClipsAndBeginWrite(session.get());
    const std::vector<std::string> lines = IxaCallLines();
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + long(before), lines.end()),
        (std::vector<std::string>{"QueryInterface " + NUXUIDToString(IXA::IID_IMediaVolumeWriter),
                                  "AddAAFClips 2 files", "AddAAFSequences 1 files",
                                  "AddFullAAFSequences 0 files"}));
    const auto therms = qelsim::Therms();
    // Clips and sequences each get a progress display; the empty full sequence list gets none.
    ASSERT_EQ(therms.size(), 2u);
    EXPECT_EQ(therms[0].text, "Initializing IXA Export: Adding Clips...");
    EXPECT_EQ(therms[1].text, "Initializing IXA Export: Adding Sequences...");
    const auto events = qelsim::AAFFileEvents();
    // Only the first two events are compared, which fixes that the clips are dumped first and in
    // list order and leaves open what follows.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
              (std::vector<std::string>{"Dump clipA", "Dump clipB"}));
}

// Only the second add is scripted to fail, so opening and adding clips still succeed. The error
// quotes the failed call as an expression, which ties the expected text to the variable names in
// it.
TEST_F(VolumeBehavior, AFailingAddNamesTheCall) {
    qelsim::IxaWriterScript script;
    script.results[IxaCall::AddAAFSequences] = NUX_E_FAIL;
    Install(script);
    VolumeWritebackBehavior behavior(m_bin.get());
    auto session = BinSession();
    ASSERT_TRUE(behavior.OpenMediaWriter(session.get()));
    try {
        behavior.AddClipsAndBeginWrite(session.get());
        FAIL() << "no error";
    } catch (const NUXCallError& e) {
        EXPECT_STREQ(e.what(),
                     "NUX call failed: "
                     "pVolumeWriter->AddAAFSequences(writeSessionData->sequenceAAFFiles)");
    }
    // The failure ends the step at once, so the later call is never made.
    EXPECT_TRUE(qelsim::IxaCallsOf(IxaCall::AddFullAAFSequences).empty());
}

TEST_F(VolumeBehavior, FullSequencesOnlyForAWriterThatWantsThem) {
    qeltest::SequenceBuilder b;
    AComposition* committed = b.VideoMedia(10);
    AComposition* fresh = b.VideoMedia(10);
    // One sequence plays both kinds of clip, five frames each, so the result shows which of them
    // contributes a file mob.
    b.Video(1).Clip(committed, 0, 5).Clip(fresh, 0, 5);
    b.Name("cut");
    qeltest::Sequence seq = b.Build();
    // Only the lowest bit asks for full sequences: 1 has it, while 2 is nonzero but lacks it and
    // must behave like 0.
    for (uint32_t capabilities : {0u, 1u, 2u}) {
        SCOPED_TRACE(capabilities);
        qelsim::IxaWriterScript script;
        script.volumeCapabilities = capabilities;
        qelsim::Owned<ABin> bin(ABin::New("bin"));
        bin->SetVolume(true);
        bin->SetVolumeAttribute("RootOfVolume", "/media/v");
        qelsim::InstallIxaVolumeWriter(bin.get(), script);
        VolumeWritebackBehavior behavior(bin.get());
        WriteSession session;
        session.bin = bin.get();
        session.exportMobs->Append(seq);
        session.committedClipIDs.insert(committed->GetMobID());
        // Opening comes first because it puts the writer into the session, and the capabilities
        // scripted above belong to that writer.
        ASSERT_TRUE(behavior.OpenMediaWriter(&session));
        behavior.CollectFullSequences(&session, nullptr);
        if ((capabilities & 1u) == 0) {
            EXPECT_EQ(session.sequenceFullAAFFiles->GetCount(), 0u);
            continue;
        }
        ASSERT_EQ(session.sequenceFullAAFFiles->GetCount(), 1u);
        NUXPtr<IAAFFile> file;
        ASSERT_EQ(session.sequenceFullAAFFiles->GetItem(0, file.Out()), NUX_S_OK);
        // The fresh clip's file mob; not the committed clip's.
        const std::vector<ixatest::FileMobSeen> mobs = ixatest::FileMobsOf(file.Get());
        ASSERT_EQ(mobs.size(), 1u);
        EXPECT_EQ(mobs[0].media, qeltest::SequenceBuilder::MediaOf(fresh));
    }
}

// Covers the two closing steps: OnSessionCompleted passes the session's returned mobs to the bin,
// here one, and OnWritebackSucceeded then speaks to the library and the engine.
TEST_F(VolumeBehavior, TheBinAndTheEngineAreToldAfterTheSessionAndTheWriteback) {
    VolumeWritebackBehavior behavior(m_bin.get());
    behavior.SetZQBinCallback(&m_callback);
    auto session = BinSession();
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(5, 1);
    session->binReturnMobs->Append(seq);
    behavior.OnSessionCompleted(session.get());
    EXPECT_EQ(m_callback.calls, std::vector<std::string>{"completed Volume bin 1"});
    // Drops what was recorded while the sequence was built and the session completed, so the
    // refresh found below comes from OnWritebackSucceeded.
    qelsim::ClearEngineCalls();
    behavior.OnWritebackSucceeded();
    // The parameters are popped before the bin is synchronized. No volume was opened in this test,
    // so the pop does not depend on an earlier push.
    EXPECT_EQ(IxaCallLines(), (std::vector<std::string>{"PopVolumeParams", "SyncVolumeBin"}));
    EXPECT_EQ(qelsim::EngineCallsStartingWith("toolManager"),
              std::vector<std::string>{"toolManager.Refresh(0)"});

    // Without a callback only the engine is told.
    VolumeWritebackBehavior quiet(m_bin.get());
    quiet.OnSessionCompleted(session.get());
    // The count is still the one from the first behavior, so a behavior without a callback
    // completes a session without an error.
    EXPECT_EQ(m_callback.calls.size(), 1u);
}

}  // namespace
