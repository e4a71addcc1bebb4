// Every call of the Windows Media SDK that fails ends the export with its
// error and no file left, whether it is shown (interactive) or raised (a
// stop-if set).

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qelsim/Dialog.h"
#include "qelsim/Sim.h"
#include "qelsim/Wm.h"

#include "WMExportRun.h"

namespace {

// The call names of a whole export with two-pass video, in their first order.
std::vector<std::string> CallsOfAnExport() {
    // The result depends on a full successful run, so a failed export is reported here through
    // EXPECT_EQ and the caller's size check catches a short list.
    wmtest::UseProject();
    wmtest::Run run;
    run.frames = 3;
    // Two passes bring the preprocessing calls into the log. The failure test sets the same value,
    // so that a name collected here is also reached there.
    run.setting.SetInt("Video1WM_V_PassesMenu", 2);
    EXPECT_EQ(run.Export(), "");
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& call : qelsim::WmCalls()) {
        // A log entry is the call's name followed by its arguments in brackets. An entry without a
        // bracket would be kept whole, since find then gives npos.
        const std::string name = call.substr(0, call.find('('));
        // The set decides whether a name is new and the vector keeps the order, which the set
        // alone would lose by sorting.
        if (seen.insert(name).second) names.push_back(name);
    }
    return names;
}

// Calls whose failure the export gets over: a second count of the input
// formats, the codec's name (no interlacing asked), the first of the two
// codec settings of a compressed audio stream (the second decides), the end
// of the languages, a sample's length asked by no caller.
const std::set<std::string> kGotOver = {
    "IWMWriter.GetInputFormatCount", "IWMCodecInfo3.GetCodecName",
    "IWMCodecInfo3.SetCodecEnumerationSetting", "IEnumRfc1766.Next"};

TEST(WMSdkFailures, EachCallThatFailsEndsTheExportWithItsErrorAndNoFile) {
    const std::vector<std::string> calls = CallsOfAnExport();
    // An empty or very short list would let the loop below pass without testing anything.
    ASSERT_GT(calls.size(), 30u);
    for (const std::string& call : calls) {
        for (bool unattended : {false, true}) {
            // Each round starts from a reset, because the checks count the dialogs of this one
            // export.
            qelsim::ResetAll();
            wmtest::UseProject();
            wmtest::Run run;
            run.frames = 3;
            run.setting.SetInt("Video1WM_V_PassesMenu", 2);
            // The literal is above the range of a signed 32-bit number, hence the cast to the
            // signed form an HRESULT has.
            qelsim::FailWmCallAt(call, 1, static_cast<int32_t>(0x80004005u));
            std::set<std::string> stopIfs;
            if (!unattended) qelsim::ScriptDialogAnswer(1);
            // The pointer chooses the mode, not the set's content: an empty set already makes the
            // export return its error, while nullptr makes it show a dialog.
            const std::string raised = run.Export(unattended ? &stopIfs : nullptr);
            // Being in the list is not enough. If such a call did end the export without a file,
            // the round goes on to the checks below and must still report an error.
            if (kGotOver.count(call) != 0 && run.FileExists()) {
                EXPECT_EQ(raised, "") << call;
                continue;
            }
            EXPECT_FALSE(run.FileExists()) << call;
            if (unattended) {
                EXPECT_NE(raised, "") << call;
                EXPECT_TRUE(qelsim::Dialogs().empty()) << call;
            } else {
                EXPECT_EQ(raised, "") << call;
                // The next line reads the first dialog, so a wrong count has to end the test here.
                // The calls that follow in the list are then not tried.
                ASSERT_EQ(qelsim::Dialogs().size(), 1u) << call;
                EXPECT_NE(qelsim::Dialogs()[0].text, "") << call;
            }
        }
    }
}

struct FailureText {
    const char* call;
    // Not restricted to negative results: one row uses 1, which the SUCCEEDED macro would accept,
    // and still expects WriteSample to count as failed.
    int32_t result;
    const char* text;
};

class WMSdkFailureTexts : public testing::TestWithParam<FailureText> {};

// Rows for the same call differ only in the result, which shows that the text depends on the code:
// BeginWriting has five specific texts and a general one for 0x80004005.
TEST_P(WMSdkFailureTexts, NameTheFailedStep) {
    const FailureText& f = GetParam();
    wmtest::UseProject();
    wmtest::Run run;
    qelsim::FailWmCallAt(f.call, 1, f.result);
    std::set<std::string> stopIfs;
    // With a stop-if set the text comes back as the return value and is compared whole, so nothing
    // may be added to it.
    EXPECT_EQ(run.Export(&stopIfs), f.text);
    EXPECT_FALSE(run.FileExists());
}

INSTANTIATE_TEST_SUITE_P(
    , WMSdkFailureTexts,
    testing::Values(
        FailureText{"WMCreateWriter", int32_t(0x80004005u), "WM_WMCreateWriter_FAILED"},
        FailureText{"WMCreateProfileManager", int32_t(0x80004005u),
                    "WM_WMCreateProfileManager_FAILED"},
        FailureText{"IMultiLanguage.EnumRfc1766", int32_t(0x80004005u),
                    "COULD_NOT_CREATE_LCID_TABLE"},
        FailureText{"IWMWriter.BeginWriting", int32_t(0xC00D0BC4u),
                    "BeginWriting failed: Video Codec not installed"},
        FailureText{"IWMWriter.BeginWriting", int32_t(0xC00D0BC2u),
                    "BeginWriting failed: Audio Codec not installed"},
        FailureText{"IWMWriter.BeginWriting", int32_t(0xC00D0BBBu),
                    "BeginWriting failed: Invalid Output Format"},
        FailureText{"IWMWriter.BeginWriting", int32_t(0xC00D0BC5u),
                    "BeginWriting failed: An unexpected error occurred with the video codec"},
        FailureText{"IWMWriter.BeginWriting", int32_t(0xC00D0BC3u),
                    "BeginWriting failed: An unexpected error occurred with the audio codec"},
        FailureText{"IWMWriter.BeginWriting", int32_t(0x80004005u), "BeginWriting failed"},
        FailureText{"IWMWriter.WriteSample", int32_t(0xC00D002Eu),
                    "WM_WRITE_SAMPLE_FAILED_LATE_OPERATION"},
        FailureText{"IWMWriter.WriteSample", int32_t(0xC00D002Fu),
                    "WM_WRITE_SAMPLE_FAILED_INVALID_DATA"},
        FailureText{"IWMWriter.WriteSample", int32_t(0x8007000Eu),
                    "WM_WRITE_SAMPLE_FAILED_OUT_OF_MEMORY"},
        FailureText{"IWMWriter.WriteSample", 1, "WM_WRITE_SAMPLE_FAILED"},
        FailureText{"IWMWriter.AllocateSample", int32_t(0x80004005u), "WM_ALLOCATE_SAMPLE_FAILED"},
        FailureText{"IWMWriter.SetProfile", int32_t(0x80004005u), "Failed to set profile"},
        FailureText{"IWMWriter.SetOutputFilename", int32_t(0x80004005u),
                    "Failed to set output filename"},
        FailureText{"IWMWriter.SetInputProps", int32_t(0x80004005u), "WM_SetInputProps_FAILED"},
        FailureText{"IWMWriter.EndWriting", int32_t(0x80004005u), "WM_EndWriting_FAILED"},
        FailureText{"IWMProfile.SetName", int32_t(0x80004005u), "COULD_NOT_SET_PROFILE_NAME"}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in a parameter name, so the dot
        // between interface and method is replaced.
        std::string name = info.param.call;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        // The row's index keeps names unique where a call has several rows. The first BeginWriting
        // row is the fourth of the table and becomes IWMWriter_BeginWriting_3.
        return name + "_" + std::to_string(info.index);
    });

TEST(WMSdkFailures, WriteSampleDialogAddsTheSystemText) {
    wmtest::UseProject();
    wmtest::Run run;
    qelsim::FailWmCallAt("IWMWriter.WriteSample", 1, int32_t(0x8007000Eu));
    qelsim::ScriptDialogAnswer(1);
    // An interactive export returns an empty string even when it fails, so the failure is visible
    // only in the dialog and the absent file.
    EXPECT_EQ(run.Export(), "");
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(
        qelsim::Dialogs()[0].text,
        "WM_WRITE_SAMPLE_FAILED_OUT_OF_MEMORY, Not enough memory is available to complete this "
        "operation");
    EXPECT_FALSE(run.FileExists());
}

}  // namespace
