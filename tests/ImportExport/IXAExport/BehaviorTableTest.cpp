// The four writeback behaviours end to end against the scriptable writer
// plug-ins: the sessions each makes, the writer calls of each session in
// order, the question about an existing file and what each answer does.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ABin.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Media.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"
#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

using qelsim::IxaCall;

// Install registers the scripted writer under this id and MakeBehavior hands the same id to the
// file behaviours; if the two differed, the behaviour would ask for a writer that is not
// installed.
constexpr _nuxUID kWriter = NUXUIDFromString("7C3A9E11-5B20-4D6E-8F01-2A3B4C5D6E7F");
// Serves both as the id of the bin and as the volume the clip is marked as committed to. The
// volume case expects the clip to be left out on the strength of that mark.
constexpr _nuxUID kVolumeID = NUXUIDFromString("2B1C6D40-8E77-4F2A-9C11-5D0E3A7B9F01");
constexpr _nuxUID kSecondFlagParam = NUXUIDFromString("9E5C41EF-2D3C-4AD8-9504-03915A906FE2");

enum class Kind { File, SendToPlayback, Volume, Xdcam };
enum class Source { Sequence, ProxyClip };
// None carries two meanings: no answer is scripted, and the test then expects that no dialog came
// up. Proceed and Cancel press the button of that name; Closed dismisses the dialog, which the
// table expects to end like Cancel.
enum class Answer { None, Proceed, Cancel, Closed };

// names and stereoFormats run in parallel with one entry per session, while kept and clones are a
// single expectation applied to each session. A row with two names, such as clip_L and clip_R,
// thus also needs two stereo formats.
struct TableCase {
    const char* what;
    Kind kind;
    Source source;
    int32_t stereo;
    std::vector<std::string> existing;  // names of files already in the folder
    Answer answer;
    std::vector<std::string> names;  // the sessions' output names
    std::vector<int32_t> stereoFormats;
    std::vector<std::string> kept;  // the tracks of each session's export mob
    size_t clones;                  // cloned mobs of each session
    // The writer and engine calls of all sessions in order; "P<i>" stands
    // for the path of session i.
    std::vector<std::string> calls;
    // The error code that leaves the write loop, or an empty string when the loop runs to its end.
    const char* raised;
    std::vector<std::string> deleted;  // existing files gone after the run
};

class BehaviorTable : public testing::TestWithParam<TableCase> {
protected:
    void SetUp() override { ixatest::IxaUtilLibraryUp(); }
    void TearDown() override {
        ixatest::IxaUtilLibraryDown();
        // The stereoscopic setting lives outside the fixture, so it is put back here; otherwise a
        // later test would start with the last row's value.
        qelsim::SetStereoscopic(Stereoscopic::kSSProjectFormatNone);
    }

    // V1, V2 (not enabled), A1 (inactive), A2.
    qeltest::Sequence MakeSequence() {
        // Two of the four tracks survive the stricter filters: V2 falls to the enabled-tracks
        // filter and A1 to the one for inactive audio. V1 and A2 remain, which Labels prints as
        // 1.1 and 2.2.
        qeltest::SequenceBuilder b;
        b.Video(1).Clip(b.VideoMedia(12), 0, 12);
        b.Video(2).Clip(b.VideoMedia(12), 0, 12).Enabled(false);
        b.Audio(1).Clip(b.AudioMedia(12), 0, 12).Disabled(true);
        b.Audio(2).Clip(b.AudioMedia(12), 0, 12);
        b.Name("cut");
        return b.Build();
    }

    // The Volume kind ignores composition and works from the fixture's bin, so the bin must be
    // filled before its sessions are created.
    std::unique_ptr<WritebackBehavior> MakeBehavior(const TableCase& c, AComposition* composition) {
        const icu::UnicodeString folder = icu::UnicodeString::fromUTF8(m_dir.path() + "/");
        switch (c.kind) {
            case Kind::File:
                // Enabled tracks only, no inactive audio, overwriting not allowed.
                return std::make_unique<FileWritebackBehavior>(
                    composition, kWriter, folder, u"clip", u"<file/>", false, true, false, false,
                    AttrBoundsBox{}, false, false, false, nullptr);
            case Kind::SendToPlayback:
                // The same class as for File. The second and third flags before the bounds are
                // swapped and the first two after them are set. The table shows the effect: the
                // four tracks are kept, and an existing file leads to a question where File skips
                // the session.
                return std::make_unique<FileWritebackBehavior>(
                    composition, kWriter, folder, u"clip", u"<playback/>", false, false, true,
                    false, AttrBoundsBox{}, true, true, false, nullptr);
            case Kind::Xdcam: {
                const XdcamExportSetting setting(
                    XdcamExportSetting::GetXdcamVCID(kProjType_1080i_50, kXdcVF_HD50), 24, false,
                    true, false, false, 0, false, false, false, 0, 0);
                return std::make_unique<XdcamWritebackBehavior>(composition, folder, u"clip",
                                                                setting, u"<xdcam/>", false, true);
            }
            case Kind::Volume:
                break;
        }
        return std::make_unique<VolumeWritebackBehavior>(m_bin.get());
    }

    // Has to run before the sessions are opened, since the writer is created at that point from
    // what is installed here.
    void Install(const TableCase& c) {
        qelsim::IxaWriterScript script;
        if (c.kind == Kind::Volume) {
            qelsim::InstallIxaVolumeWriter(m_bin.get(), script);
            return;
        }
        script.parameters[kSecondFlagParam] = ixatest::Bool(false);
        // The xdcam behaviour takes no writer id in its constructor, so its plug-in must be
        // installed under the fixed id that it asks for.
        qelsim::InstallIxaWriter(c.kind == Kind::Xdcam ? kXdcamWriterUID : kWriter, script);
    }

    std::string Contents(const std::string& file) const {
        // Binary mode keeps the bytes as they were written. A file that cannot be opened reads as
        // an empty string, which cannot equal the expected "bytes of" text.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir m_dir;
    qelsim::Owned<ABin> m_bin{ABin::New("volume")};
};

std::vector<std::string> Labels(const AComposition* mob) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < mob->GetNumTracks(); ++i) {
        const _TrackLabel_t l = mob->GetTrackLabel(i);
        out.push_back(std::to_string(l.kind) + "." + std::to_string(l.number));
    }
    return out;
}

// Runs a row in three stages: project, bin and files are set up, the sessions are created and
// inspected, then they are opened and written while the calls are recorded. The stereoscopic
// setting must precede CreateWriteSessions, because it decides how many sessions there are.
TEST_P(BehaviorTable, SessionsWriterCallsAndAnswers) {
    const TableCase& c = GetParam();
    qelsim::SetStereoscopic(Stereoscopic::SSProjectFormat_e(c.stereo));
    qeltest::Sequence seq = MakeSequence();
    qeltest::SequenceBuilder clips;
    // clip is a raw pointer out of the builder; clipHolder is not read again but stays in scope
    // for as long as clip is used.
    AComposition* clip = clips.VideoMedia(12);
    qeltest::Sequence clipHolder = clips.Build();
    qelsim::SetProxyOnly(qeltest::SequenceBuilder::MediaOf(clip), true);
    AComposition* composition = c.source == Source::Sequence ? seq.get() : clip;
    m_bin->SetVolume(true);
    m_bin->SetVolumeID(kVolumeID);
    m_bin->SetVolumeAttribute("RootOfVolume", m_dir.path());
    m_bin->AddElement(seq->GetMobID());
    m_bin->AddElement(clip->GetMobID());
    qelsim::SetIxaMobCommitted(clip, kVolumeID);
    Install(c);
    for (const std::string& name : c.existing) {
        std::ofstream(m_dir / name, std::ios::binary) << "bytes of " << name;
        // The writer of a file that may be overwritten finds it there.
        if (c.answer != Answer::None)
            qelsim::FailIxaCallAt(IxaCall::SetContainerPath, 1, IXA::IXA_E_FILE_EXISTS);
    }
    // The answer is queued before the run, since the dialog comes up in the middle of the write
    // loop.
    switch (c.answer) {
        case Answer::None:
            break;
        case Answer::Proceed:
            qelsim::ScriptDialogAnswer("Proceed");
            break;
        case Answer::Cancel:
            qelsim::ScriptDialogAnswer("Cancel");
            break;
        case Answer::Closed:
            qelsim::ScriptDialogClosed();
            break;
    }

    std::unique_ptr<WritebackBehavior> behavior = MakeBehavior(c, composition);
    WriteSessionList sessions;
    behavior->CreateWriteSessions(&sessions, nullptr);
    ASSERT_EQ(sessions.size(), c.names.size());
    for (size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(i);
        const WriteSession& s = *sessions[i];
        std::string path;
        s.path.toUTF8String(path);
        // A volume session has no output path of its own; its writer is given the root folder of
        // the bin instead.
        EXPECT_EQ(path, c.kind == Kind::Volume ? "" : m_dir / c.names[i]);
        EXPECT_EQ(int32_t(s.stereoFormat), c.stereoFormats[i]);
        ASSERT_EQ(s.exportMobs->GetCount(), 1);
        EXPECT_EQ(Labels(s.exportMobs->Get(0)), c.kept);
        EXPECT_EQ(s.clonedMobs.size(), c.clones);
    }

    // The whole loop sits inside one RaisedCode, so an error in the first session also ends the
    // second. In sendToPlaybackCancel there are two sessions, yet the expected calls stop after
    // the first one's SetupEfficientWriteSize and none mentions P1.
    const std::string raised = qeltest::RaisedCode([&] {
        for (const auto& session : sessions) {
            // False means that the session is skipped without an error: in fileStereoLeftExists
            // the left eye makes no writer call and the right eye is written as usual.
            if (behavior->OpenMediaWriter(session.get()))
                behavior->AddClipsAndBeginWrite(session.get());
        }
    });
    EXPECT_EQ(raised, c.raised);

    // Replaces P0 with the path of session 0 and P1 with that of session 1, as the temporary
    // folder is not known when the table is built. One occurrence of a mark is replaced per line.
    std::vector<std::string> expected;
    for (std::string line : c.calls) {
        for (size_t i = 0; i < c.names.size(); ++i) {
            const std::string mark = "P" + std::to_string(i);
            if (auto at = line.find(mark); at != std::string::npos)
                line.replace(at, mark.size(), m_dir / c.names[i]);
        }
        if (auto at = line.find("ROOT"); at != std::string::npos) line.replace(at, 4, m_dir.path());
        expected.push_back(line);
    }
    EXPECT_EQ(ixatest::IxaCallLines(), expected);

    const auto dialogs = qelsim::Dialogs();
    // A count of one also rules out that the question is repeated after the answer. In the Proceed
    // case the path is simply set a second time.
    ASSERT_EQ(dialogs.size(), c.answer == Answer::None ? 0u : 1u);
    if (!dialogs.empty()) {
        EXPECT_EQ(dialogs[0].buttons, "Cancel|Proceed");
        EXPECT_NE(dialogs[0].text.find("File named " + m_dir / c.existing[0] + " already exists."),
                  std::string::npos);
    }
    for (const std::string& name : c.existing) {
        // After Proceed the old file is expected to be gone with nothing in its place, since the
        // scripted writer puts no file there.
        const bool gone = std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end();
        EXPECT_EQ(!std::filesystem::exists(m_dir / name), gone) << name;
        if (!gone) {
            EXPECT_EQ(Contents(m_dir / name), "bytes of " + name);
        }
    }
}

const std::string kCreate = "CreateWriter " + NUXUIDToString(kWriter);
const std::string kCreateXdcam = "CreateWriter " + NUXUIDToString(kXdcamWriterUID);
const std::string kQueryXml = "QueryInterface " + NUXUIDToString(IXA::IID_IParametersXML);
const std::string kQueryContainer =
    "QueryInterface " + NUXUIDToString(IXA::IID_IMediaContainerWriter);
const std::string kQueryVolume = "QueryInterface " + NUXUIDToString(IXA::IID_IMediaVolumeWriter);
const std::string kSecond = NUXUIDToString(kSecondFlagParam);

// A new file's writer of session i, then its clips and the write's begin.
std::vector<std::string> NewFile(const std::string& create, int i,
                                 std::vector<std::string> afterSize = {}) {
    const std::string p = "P" + std::to_string(i);
    std::vector<std::string> calls{create, "RemoveCHFromCache " + p, "SetContainerPath " + p,
                                   "SetupEfficientWriteSize " + p};
    // The xdcam rows use this gap for their two parameter calls, which must come after the write
    // size and before the XML values.
    calls.insert(calls.end(), afterSize.begin(), afterSize.end());
    for (const std::string& s : {kQueryXml, std::string("SetValues"), kQueryContainer,
                                 std::string("AddAAFClips 0 files"), std::string("BeginWrite")})
        calls.push_back(s);
    return calls;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    // The first session's calls run up to its BeginWrite before the second one's CreateWriter; the
    // sessions do not interleave.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kTwoTracks{"1.1", "2.2"};
const std::vector<std::string> kAllTracks{"1.1", "1.2", "2.1", "2.2"};

// The stereo value of the project decides the file sessions: 0 gives one session of format 0, 7
// gives the pair _L and _R with formats 2 and 3, and 5 gives one _SS session of format 5. The
// volume row ignores the 7 and has one session of format 1. A proxy clip costs two cloned mobs
// where a sequence costs one.
INSTANTIATE_TEST_SUITE_P(
    Behaviors, BehaviorTable,
    testing::Values(
        TableCase{"file",
                  Kind::File,
                  Source::Sequence,
                  0,
                  {},
                  Answer::None,
                  {"clip"},
                  {0},
                  kTwoTracks,
                  1,
                  NewFile(kCreate, 0),
                  "",
                  {}},
        TableCase{"fileStereoPair",
                  Kind::File,
                  Source::Sequence,
                  7,
                  {},
                  Answer::None,
                  {"clip_L", "clip_R"},
                  {2, 3},
                  kTwoTracks,
                  1,
                  Join(NewFile(kCreate, 0), NewFile(kCreate, 1)),
                  "",
                  {}},
        // Without overwriting, an eye whose file exists is skipped unasked.
        TableCase{"fileStereoLeftExists",
                  Kind::File,
                  Source::Sequence,
                  7,
                  {"clip_L"},
                  Answer::None,
                  {"clip_L", "clip_R"},
                  {2, 3},
                  kTwoTracks,
                  1,
                  NewFile(kCreate, 1),
                  "",
                  {}},
        TableCase{"fileProxyClip",
                  Kind::File,
                  Source::ProxyClip,
                  0,
                  {},
                  Answer::None,
                  {"clip"},
                  {0},
                  {"1.1"},
                  2,
                  NewFile(kCreate, 0),
                  "",
                  {}},
        TableCase{"sendToPlayback",
                  Kind::SendToPlayback,
                  Source::Sequence,
                  5,
                  {},
                  Answer::None,
                  {"clip_SS"},
                  {5},
                  kAllTracks,
                  1,
                  NewFile(kCreate, 0),
                  "",
                  {}},
        TableCase{"sendToPlaybackProceed",
                  Kind::SendToPlayback,
                  Source::Sequence,
                  0,
                  {"clip"},
                  Answer::Proceed,
                  {"clip"},
                  {0},
                  kAllTracks,
                  1,
                  {kCreate, "RemoveCHFromCache P0", "SetContainerPath P0",
                   "SetupEfficientWriteSize P0", "SetContainerPath P0", kQueryXml, "SetValues",
                   kQueryContainer, "AddAAFClips 0 files", "BeginWrite"},
                  "",
                  {"clip"}},
        TableCase{
            "sendToPlaybackCancel",
            Kind::SendToPlayback,
            Source::Sequence,
            7,
            {"clip_L"},
            Answer::Cancel,
            {"clip_L", "clip_R"},
            {2, 3},
            kAllTracks,
            1,
            {kCreate, "RemoveCHFromCache P0", "SetContainerPath P0", "SetupEfficientWriteSize P0"},
            "BASE_USER_ABORT",
            {}},
        TableCase{
            "sendToPlaybackClosed",
            Kind::SendToPlayback,
            Source::Sequence,
            0,
            {"clip"},
            Answer::Closed,
            {"clip"},
            {0},
            kAllTracks,
            1,
            {kCreate, "RemoveCHFromCache P0", "SetContainerPath P0", "SetupEfficientWriteSize P0"},
            "BASE_USER_ABORT",
            {}},
        TableCase{
            "xdcamStereoPair",
            Kind::Xdcam,
            Source::Sequence,
            7,
            {},
            Answer::None,
            {"clip_L", "clip_R"},
            {2, 3},
            kTwoTracks,
            1,
            Join(NewFile(kCreateXdcam, 0, {"GetParameter " + kSecond, "SetParameter " + kSecond}),
                 NewFile(kCreateXdcam, 1, {"GetParameter " + kSecond, "SetParameter " + kSecond})),
            "",
            {}},
        // One session for the bin whatever the project's eyes; its sequence,
        // not a clone; the committed clip is not exported.
        TableCase{"volume",
                  Kind::Volume,
                  Source::Sequence,
                  7,
                  {},
                  Answer::None,
                  {"volume"},
                  {1},
                  kAllTracks,
                  0,
                  {"CreateWriter volume", "SetContainerPath ROOT", "PushVolumeParams", "BeginWrite",
                   kQueryVolume, "AddAAFClips 0 files", "AddAAFSequences 0 files",
                   "AddFullAAFSequences 0 files"},
                  "",
                  {}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
