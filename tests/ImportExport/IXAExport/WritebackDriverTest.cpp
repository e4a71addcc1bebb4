// The writeback driver's steps and result codes over behaviours whose slots
// are scripted per session, against the scriptable writer plug-in.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "ixa/IXAManager.h"
#include "nux/NUXResult.h"
#include "qelsim/Console.h"
#include "qelsim/CoreEvents.h"
#include "qelsim/Dialog.h"
#include "qelsim/IxaWriter.h"

#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/IXAExporterImpl.h"
#include "support/RaisedCode.h"

namespace {

using qelsim::IxaCall;

// What one session's slots do.
struct SessionScript {
    bool openWriter = true;  // OpenMediaWriter opens a writer and answers true
    // Runs after the open is logged and before openWriter is looked at, so a hook that throws
    // leaves "open N" as the session's last event and no writer made.
    std::function<void()> onOpen;
    bool valid = true;  // ValidateSequences
    std::string validationText;
    // Runs with the writer already open, so a throw from here leaves the driver a live writer to
    // deal with.
    std::function<void()> onAddClips;
    // When unset, no EndWrite entry is put into the writer's script.
    std::optional<int32_t> endWrite;  // the writer's EndWrite result
    bool proxy = false;
};

// Plays the script of session i for the i-th session the driver runs. The events and the writer
// numbers pile up here and outlive the sessions, so a test can read them once the driver has let
// go of everything.
class ScriptedBehavior : public WritebackBehavior {
public:
    explicit ScriptedBehavior(std::vector<SessionScript> scripts) : scripts(std::move(scripts)) {}

    bool IsTargetValid() override { return true; }
    void CreateWriteSessions(WriteSessionList* sessions, WritebackTexts*) override {
        for (size_t i = 0; i < scripts.size(); ++i) {
            auto session = std::make_unique<WriteSession>();
            // The index makes each path unique: three scripts give /out/s0, /out/s1 and /out/s2,
            // which lets a test tell from the driver's pathUsed which session set it last.
            session->path = icu::UnicodeString::fromUTF8("/out/s" + std::to_string(i));
            session->proxy = scripts[i].proxy;
            session->audioEffectsDepth = int32_t(i);  // tells the sessions apart
            sessions->push_back(std::move(session));
        }
    }
    // The order inside matters: log, hook, refusal, writer. A session that throws or refuses has
    // therefore logged its open but has no entry in writers.
    bool OpenMediaWriter(WriteSession* session) override {
        const SessionScript& s = Script(session);
        Log("open", session);
        if (s.onOpen) s.onOpen();
        // Refuses before a writer is made, so the checks over writers do not expect an EndWrite or
        // AbortWrite for this session.
        if (!s.openWriter) return false;
        qelsim::IxaWriterScript writer;
        if (s.endWrite) writer.results[IxaCall::EndWrite] = *s.endWrite;
        int32_t number = 0;
        // The writer's number comes back through the out parameter. It is kept because the call
        // log is asked by number after the writer itself has been released.
        session->mediaWriter = qelsim::MakeIxaWriter(writer, &number);
        writers.push_back(number);
        return true;
    }
    bool ResolveTargetFormat(WriteSession*) override { return true; }
    bool ResolveCompression(WriteSession*) override { return true; }
    bool ValidateSequences(WriteSession* session) override {
        const SessionScript& s = Script(session);
        Log("validate", session);
        // Goes to the behaviour's own errorText. The driver has a separate one, and the cases
        // check that the text arrives there.
        if (!s.valid) errorText = s.validationText;
        return s.valid;
    }
    void AddClipsAndBeginWrite(WriteSession* session) override {
        Log("begin", session);
        if (Script(session).onAddClips) Script(session).onAddClips();
    }
    void CollectFullSequences(WriteSession*, WritebackTexts*) override {}
    void OnSessionCompleted(WriteSession* session) override { Log("completed", session); }
    // Logged without an index. The driver calls it after each session that did not raise, even one
    // that was skipped or failed validation, so it says nothing about the write having completed.
    void OnWritebackSucceeded() override { events.push_back("succeeded"); }
    const char16_t* GetMediaFileExtension() override { return nullptr; }
    void GetExportRanges(std::vector<ExportRange>*, ATrackGroup*) override {}
    void GetPartialReplacementRange(PartialReplacementRange* range) override {
        *range = PartialReplacementRange{};
    }
    bool IsPartialReplacement() override { return false; }

    std::vector<SessionScript> scripts;
    std::vector<std::string> events;
    std::vector<int32_t> writers;

private:
    // The session carries its script's index in audioEffectsDepth. With at(), an index outside the
    // scripts throws instead of reading past the vector.
    const SessionScript& Script(WriteSession* session) const {
        return scripts.at(size_t(session->audioEffectsDepth));
    }
    void Log(const char* what, WriteSession* session) {
        events.push_back(std::string(what) + " " + std::to_string(session->audioEffectsDepth));
    }
};

// Lists the writer's logged calls by name in log order; works after the writer is gone.
std::vector<std::string> CallNames(int32_t writer) {
    std::vector<std::string> names;
    for (const auto& call : qelsim::IxaCallsOfWriter(writer)) {
        names.push_back(qelsim::IxaCallName(call.call));
    }
    return names;
}

// The unary plus is what throws the XError. Without it control would come back from a function
// marked noreturn, which is undefined behaviour.
[[noreturn]] void Raise(const char* code) { +XError(code); }

struct DriverCase {
    const char* name;
    std::vector<SessionScript> sessions;
    // Compared only if raised is empty; rows that expect an error put 0 here.
    int32_t result;         // when nothing is raised
    std::string raised;     // the code of the XError raised, if any
    std::string errorText;  // the driver's text afterwards
    std::vector<std::string> events;
    // How many "OK" answers to queue before the run, one for each dialog the row's sessions bring
    // up. It comes last and has a default, so rows without a dialog leave it out.
    int32_t okDialogs = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DriverCase. A failure then names the row instead of dumping its bytes.
void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

// Put into the driver before each run, so that a text left alone can be told from one that was
// cleared or replaced.
const std::string kEarlier = "an earlier run's text";
// The code at the end is NUX_E_FAIL in hex, the EndWrite result scripted in the rows that expect
// this text.
const std::string kFinishFailed =
    "IXA_Exporter - Failed to finish write volume. Check console window or log file for more "
    "information., error code 0x80004005";

SessionScript Failing(std::function<void()> onOpen) {
    SessionScript s;
    s.onOpen = std::move(onOpen);
    return s;
}

// The writer is opened before validation says no, so the driver has to abort it.
SessionScript Invalid(std::string text) {
    SessionScript s;
    s.valid = false;
    s.validationText = std::move(text);
    return s;
}

SessionScript Ending(int32_t result) {
    SessionScript s;
    s.endWrite = result;
    return s;
}

SessionScript Unopened() {
    SessionScript s;
    s.openWriter = false;
    return s;
}

class WritebackDriverResult : public testing::TestWithParam<DriverCase> {};

TEST_P(WritebackDriverResult, AnswersTheCodeOfItsSessions) {
    const DriverCase& c = GetParam();
    // The answers must be queued first, as the dialogs come up in the middle of RunWriteback.
    for (int i = 0; i < c.okDialogs; ++i) qelsim::ScriptDialogAnswer("OK");
    IXA_ExporterImpl driver(nullptr);
    driver.errorText = kEarlier;
    ScriptedBehavior behavior(c.sessions);

    // Stays at -1 when the run raises, because the assignment in the lambda is then never reached.
    long result = -1;
    const std::string raised =
        qeltest::RaisedCode([&] { result = driver.RunWriteback(behavior, nullptr); });
    EXPECT_EQ(raised, c.raised);
    if (c.raised.empty()) {
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(driver.errorText, c.errorText);
    // Compares the order as well as the content, so a step taken too early or one step too many
    // fails the row.
    EXPECT_EQ(behavior.events, c.events);
    // Nothing is left for a later run.
    EXPECT_EQ(driver.currentSession, nullptr);
    // Also covers sessions that never had their turn, such as the third one in
    // CancelAtTheSecondOfThree.
    EXPECT_TRUE(driver.writeSessions.empty());
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);
    // Every writer opened either ended its write or was aborted, once.
    for (size_t i = 0; i < behavior.writers.size(); ++i) {
        const auto calls = CallNames(behavior.writers[i]);
        // Both flags may hold for one writer: if its EndWrite returns a failure, the driver aborts
        // it afterwards.
        const bool ended = std::count(calls.begin(), calls.end(), "EndWrite") == 1;
        const bool aborted = std::count(calls.begin(), calls.end(), "AbortWrite") == 1;
        EXPECT_TRUE(ended || aborted) << "writer " << i;
    }
}

// Each row reads name, sessions, result, raised code, driver text, events and dialogs. One
// completed session is enough for kIXAResultOK: in StereoPairWithTheSecondInvalid session 0
// completes and session 1 fails validation, so the result is OK while the text is that of session
// 1. Skipped, invalid or badly ended sessions let the run go on to the next one; a raise or a
// cancel ends it, which is why their event lists stop at the session concerned.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritebackDriverResult,
    testing::Values(
        DriverCase{
            "NoSessionKeepsTheEarlierText", {}, kIXAResultNoSessionCompleted, "", kEarlier, {}},
        DriverCase{"OneCompletedSession",
                   {SessionScript{}},
                   kIXAResultOK,
                   "",
                   kEarlier,
                   {"open 0", "validate 0", "begin 0", "completed 0", "succeeded"}},
        // A session skipped before its writer was opened is not aborted.
        DriverCase{"UnopenedWriterIsSkippedSilently",
                   {Unopened()},
                   kIXAResultNoSessionCompleted,
                   "",
                   kEarlier,
                   {"open 0", "succeeded"}},
        DriverCase{"FailedValidationGivesItsText",
                   {Invalid("Some sequences contain off-line media.")},
                   kIXAResultNoSessionCompleted,
                   "",
                   "Some sequences contain off-line media.",
                   {"open 0", "validate 0", "succeeded"}},
        DriverCase{"StereoPairWithTheSecondInvalid",
                   {SessionScript{}, Invalid("the right eye")},
                   kIXAResultOK,
                   "",
                   "the right eye",
                   {"open 0", "validate 0", "begin 0", "completed 0", "succeeded", "open 1",
                    "validate 1", "succeeded"}},
        DriverCase{"CancelAtTheFirstSession",
                   {Failing([] { Raise("BASE_USER_ABORT"); }), SessionScript{}},
                   kIXAResultUserAbort,
                   "",
                   kEarlier,
                   {"open 0"}},
        // A cancel in the second session: the first was finished, the third
        // never runs.
        DriverCase{"CancelAtTheSecondOfThree",
                   {SessionScript{}, Failing([] { Raise("BASE_USER_ABORT"); }), SessionScript{}},
                   kIXAResultUserAbort,
                   "",
                   kEarlier,
                   {"open 0", "validate 0", "begin 0", "completed 0", "succeeded", "open 1"}},
        DriverCase{"CancelWhileAddingClips",
                   {[] {
                       // Failing() only sets the open hook, so a script that throws while clips
                       // are added is built in place by a lambda called at once.
                       SessionScript s;
                       // "begin 0" is logged before the hook runs and is thus the last event. The
                       // writer is open by then, so the check over the writers requires it to be
                       // ended or aborted.
                       s.onAddClips = [] { Raise("BASE_USER_ABORT"); };
                       return s;
                   }()},
                   kIXAResultUserAbort,
                   "",
                   kEarlier,
                   {"open 0", "validate 0", "begin 0"}},
        DriverCase{"BusyFileIsUnableToOpen",
                   {Failing([] { Raise("WRITE_LOCAL_BUSY"); })},
                   0,
                   "Unable to open file for writing.",
                   kEarlier,
                   {"open 0"}},
        DriverCase{"OtherHeldErrorIsRaisedAsItIs",
                   {SessionScript{}, Failing([] { Raise("CORE_UNABLE_TO_DO"); })},
                   0,
                   "CORE_UNABLE_TO_DO",
                   kEarlier,
                   {"open 0", "validate 0", "begin 0", "completed 0", "succeeded", "open 1"}},
        // A bare framework code becomes the serious-error XError.
        DriverCase{"ThrownCodeNeverReachesTheHost",
                   {Failing([] { throw int32_t(NUX_E_NULLOBJECT); })},
                   0,
                   "A serious error has occurred!\nIt is recommended that you restart the "
                   "application immediately.",
                   kEarlier,
                   {"open 0"}},
        DriverCase{"StandardExceptionIsHeldAsOne",
                   {Failing([] { throw std::runtime_error("disk gone"); })},
                   0,
                   "std::exception",
                   kEarlier,
                   {"open 0"}},
        DriverCase{"LogicErrorOfTheClipsGoesToTheConsole",
                   {[] {
                       SessionScript s;
                       // The expected text differs from that of the runtime_error in the row
                       // above: a logic_error from the clips step comes out as the export-failed
                       // message, the other as "std::exception".
                       s.onAddClips = [] { throw std::logic_error("NUX call failed: BeginWrite"); };
                       return s;
                   }()},
                   0,
                   "IXA Export failed. Check console window for more information.",
                   kEarlier,
                   {"open 0", "validate 0", "begin 0"}},
        DriverCase{"FailedEndOfWriteIsShownAndStored",
                   {Ending(NUX_E_FAIL)},
                   kIXAResultNoSessionCompleted,
                   "",
                   kFinishFailed,
                   {"open 0", "validate 0", "begin 0", "succeeded"},
                   1},
        DriverCase{"ReencodeExceptionAtTheEndOfWrite",
                   {Ending(int32_t(0xA0020001u))},
                   0,
                   "REENCODE_EXCEPTION",
                   kEarlier,
                   {"open 0", "validate 0", "begin 0"}},
        // One of several failing leaves the result of the others.
        DriverCase{"SeveralSessionsOneFailingToEnd",
                   {Ending(NUX_E_FAIL), SessionScript{}, Unopened()},
                   kIXAResultOK,
                   "",
                   kFinishFailed,
                   {"open 0", "validate 0", "begin 0", "succeeded", "open 1", "validate 1",
                    "begin 1", "completed 1", "succeeded", "open 2", "succeeded"},
                   1}),
    [](const testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.name); });

TEST(WritebackDriver, EndsOrAbortsEachWriterAsItsSessionWent) {
    IXA_ExporterImpl driver(nullptr);
    // One session for each way a writer can go: written to the end, refused by validation after
    // opening, and failing in EndWrite.
    ScriptedBehavior behavior({SessionScript{}, Invalid("no"), Ending(NUX_E_FAIL)});
    // One answer is enough, since only the third session brings up a dialog.
    qelsim::ScriptDialogAnswer("OK");
    EXPECT_EQ(driver.RunWriteback(behavior, nullptr), kIXAResultOK);
    ASSERT_EQ(behavior.writers.size(), 3u);
    EXPECT_EQ(CallNames(behavior.writers[0]), std::vector<std::string>{"EndWrite"});
    EXPECT_EQ(CallNames(behavior.writers[1]), std::vector<std::string>{"AbortWrite"});
    // The abort follows the failed EndWrite. The whole list is compared, so neither call may be
    // repeated.
    EXPECT_EQ(CallNames(behavior.writers[2]), (std::vector<std::string>{"EndWrite", "AbortWrite"}));
    // The path of the last session whose writer was opened.
    std::string path;
    // toUTF8String appends to its argument, so path has to start out empty.
    driver.pathUsed.toUTF8String(path);
    EXPECT_EQ(path, "/out/s2");
}

TEST(WritebackDriver, ASecondRunAfterAFailedOneRunsClean) {
    IXA_ExporterImpl driver(nullptr);
    // The open of the first session raises, so the second script is never played; its session
    // still has to be dropped from the driver.
    ScriptedBehavior failing({Failing([] { Raise("CORE_UNABLE_TO_DO"); }), SessionScript{}});
    EXPECT_EQ(qeltest::RaisedCode([&] { driver.RunWriteback(failing, nullptr); }),
              "CORE_UNABLE_TO_DO");
    // The second session of the failed run is gone with it.
    EXPECT_TRUE(driver.writeSessions.empty());
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);

    ScriptedBehavior good({SessionScript{}});
    EXPECT_EQ(driver.RunWriteback(good, nullptr), kIXAResultOK);
    EXPECT_EQ(good.events, (std::vector<std::string>{"open 0", "validate 0", "begin 0",
                                                     "completed 0", "succeeded"}));
    // The second run, on the same driver, must not have called back into the first behaviour.
    EXPECT_EQ(failing.events, std::vector<std::string>{"open 0"});
}

struct PrefsCase {
    const char* name;
    // The test overwrites its proxy flag, so each row runs once without and once with it.
    SessionScript session;
    std::string raised;
};

void PrintTo(const PrefsCase& c, std::ostream* os) { *os << c.name; }

class WritebackDriverPrefs : public testing::TestWithParam<PrefsCase> {};

// Sets known preferences, runs one session and expects the same values back, whether the session
// completed, was refused or raised.
TEST_P(WritebackDriverPrefs, ComeBackAsTheyWereWhateverTheSessionDid) {
    for (bool proxy : {false, true}) {
        IXASampleProviderPrefs& prefs = IXASampleProviderPrefs::GetGlobalPrefs();
        // 7 is neither the 0 put back at the end of the test nor the 100 of a proxy session, so
        // resetting to a fixed value instead of restoring would show.
        prefs.SetIntegerPref(7);
        prefs.SetFloatPref(0.5f);
        SessionScript session = GetParam().session;
        session.proxy = proxy;
        int32_t seenInteger = 0;
        // While a proxy session validates, the preferences are raised.
        ScriptedBehavior behavior({session});
        // Wraps the row's own hook in one that first notes the preference. The row's hook is
        // captured by copy as inner; the note has to come first because inner may throw.
        behavior.scripts[0].onAddClips = [&, inner = session.onAddClips] {
            seenInteger = prefs.GetIntegerPref();
            // Calling an empty std::function would throw std::bad_function_call, and rows such as
            // Completed have no hook.
            if (inner) inner();
        };
        IXA_ExporterImpl driver(nullptr);
        EXPECT_EQ(qeltest::RaisedCode([&] { driver.RunWriteback(behavior, nullptr); }),
                  GetParam().raised);
        EXPECT_EQ(prefs.GetIntegerPref(), 7) << proxy;
        EXPECT_EQ(prefs.GetFloatPref(), 0.5f) << proxy;
        const auto& events = behavior.events;
        // Rows that raise in the open or fail validation never reach the hook and leave
        // seenInteger at 0, so there is nothing to compare.
        if (std::count(events.begin(), events.end(), "begin 0") == 1) {
            EXPECT_EQ(seenInteger, proxy ? 100 : 7) << proxy;
        }
    }
    // The preferences are one object shared by the whole process; without this the test's values
    // would carry over into later tests.
    IXASampleProviderPrefs::GetGlobalPrefs().SetIntegerPref(0);
    IXASampleProviderPrefs::GetGlobalPrefs().SetFloatPref(0.0f);
}

// The rows leave the session at different points: after completion, before the preferences are
// touched, after they are set, and by a refusal in validation.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritebackDriverPrefs,
    testing::Values(PrefsCase{"Completed", SessionScript{}, ""},
                    PrefsCase{"RaisedBeforeThePreferences",
                              Failing([] { Raise("CORE_UNABLE_TO_DO"); }), "CORE_UNABLE_TO_DO"},
                    PrefsCase{"RaisedAfterThePreferences",
                              [] {
                                  SessionScript s;
                                  s.onAddClips = [] { Raise("CORE_UNABLE_TO_DO"); };
                                  return s;
                              }(),
                              "CORE_UNABLE_TO_DO"},
                    PrefsCase{"Invalid", Invalid("no"), ""}),
    [](const testing::TestParamInfo<PrefsCase>& info) { return std::string(info.param.name); });

}  // namespace
