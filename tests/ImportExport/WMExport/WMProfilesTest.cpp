// The profile a Windows Media export writes with: a custom profile built from
// the export dialog's profile objects, a system template or a PRX file; the
// required keys and the dialogs that stop an export.

#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qelsim/Dialog.h"
#include "qelsim/Sim.h"
#include "qelsim/Wm.h"
#include "wmsdk/WMSdk.h"

#include "WMExportRun.h"
#include "support/Probe.h"

namespace {

// Returns copies of the texts, so the list stays usable after the simulated dialogs are reset.
std::vector<std::string> DialogTexts() {
    std::vector<std::string> texts;
    for (const auto& d : qelsim::Dialogs()) texts.push_back(d.text);
    return texts;
}

// The export's dialogs answer OK; an export that stops shows one dialog
// (beginning with text: an error shows its parameters after it) and leaves no file.
void ExpectStopsWith(wmtest::Run& run, const std::string& text) {
    // The answer has to be scripted before the export starts, because the dialog appears while it
    // runs.
    qelsim::ScriptDialogAnswer(1);
    EXPECT_EQ(run.Export(), "");
    const std::vector<std::string> texts = DialogTexts();
    // A failed ASSERT leaves only this helper. The calling test goes on with its next statement.
    ASSERT_EQ(texts.size(), 1u) << text;
    // Compares just the beginning. A dialog shorter than the expected text gives a shorter piece
    // and fails as it should.
    EXPECT_EQ(texts[0].substr(0, text.size()), text);
    EXPECT_FALSE(run.FileExists());
}

TEST(WMCustomProfile, StreamsAreNumberedAndNamedInObjectOrder) {
    wmtest::UseProject();
    wmtest::Run run;
    // An object of type 4 is accepted and adds nothing.
    run.setting.SetInt("WM_ProfObjectsCount", 3);
    // The entry's text is the object's name and also the prefix of its keys, which is why the type
    // below is stored under Script1WM_ProfObjType.
    run.setting.SetText("WM_ProfObjectEntry3", "Script1");
    run.setting.SetInt("Script1WM_ProfObjType", 4);
    ASSERT_EQ(run.Export(), "");
    EXPECT_EQ(qelsim::WriterProfileName(), "NerovaWMProfile");
    const auto streams = qelsim::WriterProfileStreams();
    // Three objects but two streams: the third is neither refused nor given a stream number.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].number, 1);
    EXPECT_EQ(streams[0].name, "Audio1");
    EXPECT_EQ(streams[0].connection, "Audio1");
    EXPECT_FALSE(streams[0].video);
    EXPECT_EQ(streams[0].bufferWindow, 3000u);
    EXPECT_EQ(streams[0].language, "en-us");
    EXPECT_EQ(streams[1].number, 2);
    EXPECT_EQ(streams[1].name, "Video1");
    EXPECT_TRUE(streams[1].video);
    EXPECT_EQ(streams[1].bitrate, 500000u);
    EXPECT_EQ(streams[1].bufferWindow, 5000u);
    EXPECT_EQ(streams[1].quality, 80u);
    // Counted in units of 100 nanoseconds, so this is three seconds.
    EXPECT_EQ(streams[1].maxKeyFrameSpacing, 30000000);
    EXPECT_EQ(streams[1].language, "fr-fr");
    EXPECT_TRUE(streams[1].extensions.empty());
    // The pixel aspect ratio of menu 2 as the video stream's attributes.
    EXPECT_EQ(qelsim::WriterSettings(),
              (std::vector<std::string>{"2:AspectRatioX=10/0/0", "2:AspectRatioY=11/0/0"}));
}

TEST(WMCustomProfile, SmpteStreamsGetTheTimecodeExtension) {
    wmtest::UseProject();
    wmtest::Run run;
    run.setting.SetInt("Audio1WM_A_SMPTEStrmCBox", 1);
    run.setting.SetInt("Video1WM_V_SMPTEStrmCBox", 1);
    ASSERT_EQ(run.Export(), "");
    for (const auto& s : qelsim::WriterProfileStreams()) {
        ASSERT_EQ(s.extensions.size(), 1u) << s.name;
        // The extension's GUID and its size are kept in two lists with matching positions. A
        // timecode extension takes 14 bytes for each sample.
        EXPECT_TRUE(s.extensions[0] == WM_SampleExtensionGUID_Timecode);
        EXPECT_EQ(s.extensionSizes[0], 14);
    }
}

TEST(WMCustomProfile, LanguageMenuOutsideTheTableSetsNoLanguage) {
    wmtest::UseProject();
    // The menu counts from 1 and the table has five languages, so 0 and 6 are the nearest values
    // outside it, with a large and a negative one beyond them.
    for (int32_t menu : {0, 6, 1000, -1}) {
        qelsim::ResetAll();
        wmtest::Run run;
        run.setting.SetInt("Audio1WM_A_LangMenu", menu);
        // Video keeps a valid menu while audio goes out of range, which shows that one stream's
        // missing language leaves the other's alone.
        run.setting.SetInt("Video1WM_V_LangMenu", 5);  // it-it, the last of the five
        ASSERT_EQ(run.Export(), "") << menu;
        const auto streams = qelsim::WriterProfileStreams();
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].language, "") << menu;
        EXPECT_EQ(streams[1].language, "it-it");
        const auto probe = qeltest::ProbeMedia(run.path, {.countFrames = false});
        ASSERT_TRUE(probe.ok) << probe.error;
        // The finished file is checked too: the tag read back is the three-letter form, and a
        // stream without a language has no tag.
        EXPECT_EQ(probe.Stream("video")->Field("tags.language"), "ita");
        EXPECT_EQ(probe.Stream("audio")->Field("tags.language"), "");
    }
}

TEST(WMCustomProfile, LanguageTableCountsEachLanguageOnce) {
    wmtest::UseProject();
    // Repeated entries count once, so menu 2 is French and menu 3 is past the end.
    qelsim::SetLanguages({{0x0409, "en-us"}, {0x0409, "en-us"}, {0x040C, "fr-fr"}});
    wmtest::Run run;
    // Menu 2 tells the two ways of counting apart. Counted with repeats, the second entry would be
    // English again, and menu 3 would be French instead of nothing.
    run.setting.SetInt("Audio1WM_A_LangMenu", 2);
    run.setting.SetInt("Video1WM_V_LangMenu", 3);
    ASSERT_EQ(run.Export(), "");
    const auto streams = qelsim::WriterProfileStreams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].language, "fr-fr");
    EXPECT_EQ(streams[1].language, "");
}

TEST(WMCustomProfile, InterlacedNeedsTheAdvancedProfileCodec) {
    wmtest::UseProject();
    {
        // The block ends the first run before the reset, so the second export starts with a new
        // Run and its default settings.
        wmtest::Run run;
        run.setting.SetInt("Video1WM_V_ProgInterMenu", 2);
        ExpectStopsWith(
            run, "Only Windows Media Video 9 Advanced Profile supports interlaced video type !");
    }
    qelsim::ResetAll();
    wmtest::Run run;
    run.setting.SetInt("Video1WM_V_ProgInterMenu", 2);
    // The codec menu is the only setting that differs from the refused run above, so it alone
    // makes interlaced video acceptable.
    run.setting.SetInt("Video1WM_V_CodecMenu", 1);
    ASSERT_EQ(run.Export(), "");
    const auto streams = qelsim::WriterProfileStreams();
    ASSERT_EQ(streams.size(), 2u);
    ASSERT_EQ(streams[1].extensions.size(), 1u);
    EXPECT_TRUE(streams[1].extensions[0] == WM_SampleExtensionGUID_ContentType);
    // The content type needs a single byte for each sample, the one checked at the end of this
    // test.
    EXPECT_EQ(streams[1].extensionSizes[0], 1);
    // The leading 1 is the video input, counted from 0. The aspect ratio settings begin with 2
    // instead, because they name the stream, counted from 1.
    EXPECT_EQ(qelsim::WriterSettings().back(), "1:InterlacedCoding=1/3");
    // Video samples carry the content-type byte; audio samples none.
    for (const auto& s : qelsim::WmSamples()) EXPECT_EQ(s.contentType, s.input == 1 ? 0xC0 : -1);
}

TEST(WMCustomProfile, CustomProfileSwitchSkipsTheInterlacedCodingSetting) {
    wmtest::UseProject();
    wmtest::Run run;
    run.setting.SetInt("Video1WM_V_ProgInterMenu", 2);
    run.setting.SetInt("Video1WM_V_CodecMenu", 1);
    // The rest matches the accepted interlaced export above, so the absent setting can be put down
    // to this switch.
    run.setting.SetInt("WMWM_CustomProfileRB", 1);
    ASSERT_EQ(run.Export(), "");
    // Looks through every setting for the name alone, as others such as the aspect ratio may still
    // be present.
    for (const auto& s : qelsim::WriterSettings())
        EXPECT_EQ(s.find("InterlacedCoding"), std::string::npos);
}

struct StopCase {
    const char* name;
    // Keys to overwrite or add with whole numbers. They are applied to a working export before the
    // removals, so a key named in both lists would end up missing.
    std::vector<std::pair<std::string, int32_t>> set;
    std::vector<std::string> removed;
    std::string dialog;
    // Only the row about missing audio gives another value, 0; the others rely on this default.
    int16_t audioTracks = 2;
};

class WMExportStops : public testing::TestWithParam<StopCase> {};

// Each row spoils an export that otherwise works, so the dialog can be traced to the one setting
// changed or removed.
TEST_P(WMExportStops, WithOneDialogAndNoFile) {
    const StopCase& c = GetParam();
    wmtest::UseProject();
    wmtest::Run run;
    for (const auto& [key, value] : c.set) run.setting.SetInt(key, value);
    for (const auto& key : c.removed) run.setting.Remove(key);
    run.audioTracks = c.audioTracks;
    ExpectStopsWith(run, c.dialog);
}

// The rows cover missing keys, unknown types and values out of range. The width of 642 leaves a
// remainder of 2 when divided by 4, and template 9 lies outside the table of system profiles.
INSTANTIATE_TEST_SUITE_P(
    , WMExportStops,
    testing::Values(
        StopCase{"NoProfileObjects", {}, {"WM_ProfObjectsCount"}, "WM_NO_PROFILE_SETTINGS_FOUND"},
        StopCase{"NoObjectEntry",
                 {},
                 {"WM_ProfObjectEntry2"},
                 "WM_COULD_NOT_FIND_PROFILE_OBJECT_TYPE_INDEX"},
        StopCase{"NoObjectType",
                 {},
                 {"Video1WM_ProfObjType"},
                 "WM_COULD_NOT_FIND_PROFILE_OBJECT_TYPE_INDEX"},
        StopCase{
            "UnknownObjectType", {{"Video1WM_ProfObjType", 9}}, {}, "UNKNOWN_PROFILE_OBJECT_TYPE"},
        StopCase{"NoAudioUncompressedBox",
                 {},
                 {"Audio1WM_A_UncompCBox"},
                 "No kWM_AudioUncompCBox defined"},
        StopCase{"NoAudioFormat", {}, {"Audio1WM_A_FormatMenu"}, "No kWM_AudioFormatMenu defined"},
        StopCase{"NoAudioCodec", {}, {"Audio1WM_A_CodecMenu"}, "No kWM_AudioCodecMenu defined"},
        StopCase{"NoAudioVbrBox", {}, {"Audio1WM_A_VBRCBox"}, "No kWM_AudioVBRCBox defined"},
        StopCase{"NoAudioPasses", {}, {"Audio1WM_A_PassesMenu"}, "No kWM_AudioPassesMenu defined"},
        StopCase{"NoAudioSmpteBox",
                 {},
                 {"Audio1WM_A_SMPTEStrmCBox"},
                 "No kWM_AudioSMPTEStreamCBox defined"},
        StopCase{"WidthNotAMultipleOfFour",
                 {{"Video1WM_V_WidthIE", 642}},
                 {},
                 "For compressed windows media export, width and height must be multiples of 4!"},
        StopCase{"NoAudioInTheSequence", {}, {}, "The Current Profile Requires Audio", 0},
        StopCase{"SystemProfileOutOfTheTable",
                 {{"WMWM_TemplatesRB", 1}, {"WMWM_TemplatesMenu", 9}},
                 {},
                 "Windows Media System Profile could not be loaded"},
        StopCase{"PrxWithoutItsFile", {{"WMWM_PRXRB", 1}}, {}, "WM_iProfile_IS_NULL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WMExportStopsWhen, ProfileWithoutVideoTrackAsksForVideo) {
    wmtest::UseProject();
    wmtest::Run run;
    // The sequence has a single audio clip as long as the export, so the missing video track is
    // all that can stop it.
    qeltest::SequenceBuilder b(ER_29_97);
    b.Audio(1).Clip(b.AudioMedia(20), 0, run.frames);
    // The run owns its sequence, and the assignment replaces the default one before the export
    // reads it.
    run.sequence = std::make_unique<qeltest::Sequence>(b.Build());
    ExpectStopsWith(run, "The Current Profile Requires Video");
}

TEST(WMExportStopsWhen, StopIfSetRaisesWhatItWouldShow) {
    wmtest::UseProject();
    wmtest::Run run;
    run.setting.SetInt("Video1WM_V_WidthIE", 642);
    std::set<std::string> stopIfs;
    // The same width as in the dialog case above, but the text now comes back as the return value
    // and no dialog may appear.
    EXPECT_EQ(run.Export(&stopIfs),
              "For compressed windows media export, width and height must be multiples of 4!");
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_FALSE(run.FileExists());
}

// --- system and PRX profiles ----------------------------------------------------------------

TEST(WMSystemProfile, WinsOverPrxAndUsesTheVersionOfItsMenu) {
    wmtest::UseProject();
    // Each pair joins a menu entry with the version it must select, written as the call log prints
    // it.
    for (const auto& [menu, version] : {std::pair{2, "0x00070000"}, std::pair{1, "0x00080000"}}) {
        qelsim::ResetAll();
        wmtest::Run run;
        run.setting.SetInt("WMWM_TemplatesRB", 1);
        // Both choices are switched on at once. Without this line the test would not show which of
        // them takes precedence.
        run.setting.SetInt("WMWM_PRXRB", 1);
        run.setting.SetInt("WMWM_TemplatesMenu", 1);
        run.setting.SetInt("WMWM_TemplatesVrsnMenu", menu);
        ASSERT_EQ(run.Export(), "");
        bool versionSet = false;
        for (const auto& call : qelsim::WmCalls()) {
            // That call belongs to loading a PRX file, so finding it in the log would mean the
            // wrong branch was taken.
            EXPECT_EQ(call.find("LoadProfileByData"), std::string::npos);
            // A search with rfind at position 0 tests whether the entry starts with the text, so
            // the version must be the call's first argument.
            if (call.rfind(std::string("IWMProfileManager2.SetSystemProfileVersion(") + version,
                           0) == 0)
                versionSet = true;
        }
        EXPECT_TRUE(versionSet) << menu;
        const auto profiles = qelsim::SystemProfiles(menu == 2 ? 0x70000 : 0x80000);
        // Menu 1 stands for the first profile of the chosen version, which is index 0 of the list.
        EXPECT_EQ(qelsim::WriterProfileName(), profiles[0].name);
        // A template neither preprocesses nor adds pixel aspect attributes.
        EXPECT_TRUE(qelsim::WriterSettings().empty());
        for (const auto& s : qelsim::WmSamples()) EXPECT_FALSE(s.preprocessed);
    }
}

// A PRX document of one audio and one video stream, as UTF-16LE.
std::string Prx(const std::string& extra = "") {
    // The extra text goes inside the profile element before its streams, and an empty one gives a
    // document that loads.
    const std::string text =
        "<profile version=\"589824\" name=\"Test\">" + extra +
        "<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\""
        " streamname=\"Audio9\" bitrate=\"64000\" bufferwindow=\"3000\">"
        "<wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\">"
        "<waveformatex wFormatTag=\"353\" nChannels=\"2\" nSamplesPerSec=\"44100\" "
        "wBitsPerSample=\"16\"/>"
        "</wmmediatype></streamconfig>"
        "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\""
        " streamname=\"Video9\" bitrate=\"400000\" bufferwindow=\"5000\">"
        "<wmmediatype subtype=\"{33564D57-0000-0010-8000-00AA00389B71}\" "
        "btemporalcompression=\"1\">"
        "<videoinfoheader avgtimeperframe=\"333667\"><bitmapinfoheader biwidth=\"176\" "
        "biheight=\"144\"/>"
        "</videoinfoheader></wmmediatype></streamconfig></profile>";
    // These two bytes are the byte order mark of little-endian UTF-16.
    std::string bytes = "\xFF\xFE";
    // Each character is followed by a zero byte, which is right for plain ASCII only. Text beyond
    // ASCII would need a real conversion.
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

struct PrxCase {
    const char* name;
    // A std::string keeps its length apart from its content, so the zero bytes of UTF-16 text do
    // not cut it short.
    std::string bytes;
    std::string dialog;  // "" when the export goes through
};

class WMPrxProfile : public testing::TestWithParam<PrxCase> {};

TEST_P(WMPrxProfile, IsReadSafely) {
    const PrxCase& c = GetParam();
    wmtest::UseProject();
    wmtest::Run run;
    const std::string prx = run.dir / "profile.prx";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the export opens it. Binary mode keeps the bytes as they are.
    std::ofstream(prx, std::ios::binary) << c.bytes;
    run.setting.SetInt("WMWM_PRXRB", 1);
    run.setting.SetText("WM_PRXFileCaption", prx);
    // A row with a dialog text is expected to stop, and the checks of a finished export below do
    // not apply to it.
    if (!c.dialog.empty()) {
        ExpectStopsWith(run, c.dialog);
        return;
    }
    ASSERT_EQ(run.Export(), "");
    const auto streams = qelsim::WriterProfileStreams();
    ASSERT_EQ(streams.size(), 2u);
    // The names and the bit rate come from the document, not from the dialog's profile objects,
    // which the run still contains.
    EXPECT_EQ(streams[0].name, "Audio9");
    EXPECT_EQ(streams[1].name, "Video9");
    EXPECT_EQ(streams[1].bitrate, 400000u);
    // A PRX profile never preprocesses and never adds pixel aspect attributes.
    EXPECT_TRUE(qelsim::WriterSettings().empty());
    const auto probe = qeltest::ProbeMedia(run.path, {.countFrames = false});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->codecName, "wmv2");
}

// The row beyond the cap adds an even number of bytes, 1048576, so it is refused for its size and
// not for an odd length. The last row gives its length of 8 explicitly, because the literal would
// otherwise end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    , WMPrxProfile,
    testing::Values(
        PrxCase{"OfTwoStreams", Prx(), ""}, PrxCase{"Empty", "", "WM_PRX_FILE_SIZE_0"},
        PrxCase{"OfOddLength", Prx() + "x", "WM_PRX_FILE_NOT_UTF16"},
        PrxCase{"BeyondTheCap", Prx() + std::string(size_t(1) << 20, ' '), "WM_PRX_FILE_TOO_LARGE"},
        PrxCase{"WithADocumentType", Prx("<!DOCTYPE profile [<!ENTITY x SYSTEM \"/etc/passwd\">]>"),
                "WM_LoadProfileByData_FAILED"},
        PrxCase{"NotAProfile", std::string("<\0x\0/\0>\0", 8), "WM_LoadProfileByData_FAILED"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WMProfileKeys, ValuesThatDoNotFitTheirBuffersAreRefused) {
    wmtest::UseProject();
    {
        wmtest::Run run;
        // A name of 128 characters is refused rather than shortened, since a cut name would lead
        // to the keys of another object.
        run.setting.SetText("WM_ProfObjectEntry1", std::string(128, 'A'));
        ExpectStopsWith(run, "WM_PROFILE_VALUE_TOO_LONG");
    }
    qelsim::ResetAll();
    wmtest::Run run;
    run.setting.Remove("Video1WM_V_FPSIE");
    // The text is a proper number, so only its length can be the reason for the refusal.
    run.setting.SetText("Video1WM_V_FPSIE", "29.9700000000000");  // 16 characters
    ExpectStopsWith(run, "WM_PROFILE_VALUE_TOO_LONG");
}

TEST(WMProfileKeys, DecimalTextsAreRead) {
    wmtest::UseProject();
    wmtest::Run run;
    run.setting.SetText("Video1WM_V_FPSIE", "29.97");
    // The key frame distance is given in seconds and may have a fraction: 2.5 becomes 25000000
    // units of 100 nanoseconds.
    run.setting.SetText("Video1WM_V_KeyframeIE", "2.5");
    ASSERT_EQ(run.Export(), "");
    // Reads the second stream, the video. With fewer streams, at() throws and fails the test
    // instead of reading past the end.
    EXPECT_EQ(qelsim::WriterProfileStreams().at(1).maxKeyFrameSpacing, 25000000);
}

}  // namespace
